#pragma once

#include <optional>
#include <string>

namespace morvesk::test {

// Sets a variable of this process, or removes it for nullopt, so that getenv, Qt and the
// system's own calls all see the change (names and values are UTF-8).
void set_environment(const std::string& name, const std::optional<std::string>& value);

}  // namespace morvesk::test
