#pragma once

#include <optional>
#include <string>

namespace morvesk {

// An environment variable as UTF-8; nothing when it is not set or not valid text. Windows
// keeps the environment as UTF-16 and hands narrow readers the process code page, which is
// UTF-8 only where the manifest is honoured (Windows 10 1903 and later, not in the tests'
// programs), so its leaf reads the wide copy. Names ignore case there, as libcurl's do.
std::optional<std::string> environment_variable(const std::string& name);

}  // namespace morvesk
