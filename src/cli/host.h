#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morvesk::cli {

// The arguments after the program's name as UTF-8, whatever the platform's own encoding
// (Windows hands out UTF-16, and narrow text in the ANSI code page); nothing when one is not
// valid text (Windows lets a program be started with a lone UTF-16 surrogate, which names
// no file).
std::optional<std::vector<std::string>> utf8_arguments(int argc, char** argv);

}  // namespace morvesk::cli
