#pragma once

#include <optional>
#include <string>

namespace morvesk::test {

// Sets a variable of this process, or removes it for nullopt, so that getenv, Qt and the
// system's own calls all see the change (names and values are UTF-8).
void set_environment(const std::string& name, const std::optional<std::string>& value);

// True when this Windows program runs under Wine, for the few cases where Wine and Windows
// differ (each skip says how); always false elsewhere.
bool under_wine();

}  // namespace morvesk::test
