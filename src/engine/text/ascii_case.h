#pragma once

#include <string>
#include <string_view>

// Case folded for ASCII letters only: hosts, schemes, header names and the service's own
// words. std::tolower would follow the user's locale, where some code pages fold bytes
// that are half of a UTF-8 character.
namespace morvesk {

constexpr char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ascii_lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) c = ascii_lower(c);
    return lower;
}

}  // namespace morvesk
