#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace morvesk::cli {

// What the program takes from its surroundings, as UTF-8 whatever the platform's own
// encoding (Windows hands out UTF-16 and narrow text in the ANSI code page).

// The arguments after the program's name; nothing when one is not valid text (Windows
// lets a program be started with a lone UTF-16 surrogate, which names no file).
std::optional<std::vector<std::string>> utf8_arguments(int argc, char** argv);
// An environment variable; nothing when it is not set or not valid text.
std::optional<std::string> utf8_environment(const char* name);
// The local time of day and date for `when`.
std::tm local_time(std::time_t when);

}  // namespace morvesk::cli
