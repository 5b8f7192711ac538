#pragma once

#include <optional>
#include <string>
#include <string_view>

// Windows only: the system speaks UTF-16, the program UTF-8. Text that is not valid in its
// encoding (a lone surrogate, a stray byte) gives nothing rather than a look-alike, so a
// bad name never turns quietly into another file or address.
namespace morvesk {

std::optional<std::wstring> wide_from_utf8(std::string_view text);
std::optional<std::string> utf8_from_wide(std::wstring_view text);

}  // namespace morvesk
