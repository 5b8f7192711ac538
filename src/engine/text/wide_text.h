#pragma once

#include <string>
#include <string_view>

// Windows only: the system speaks UTF-16, the program UTF-8. Invalid input becomes
// U+FFFD rather than an error; both are used for names and values, never for bytes.
namespace morvesk {

std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);

}  // namespace morvesk
