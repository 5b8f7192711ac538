/*
 * Checks conversion between UTF-8 and wide strings in both directions, with an accent and a
 * character outside the basic plane.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/text/wide_text.h"

namespace morvesk {
namespace {

// Invalid text gives nothing: a look-alike would name another file or address.
TEST(WideText, InvalidTextIsRefusedNotReplaced)
{
    EXPECT_EQ(wide_from_utf8("Canci\xC3\xB3n \xF0\x9F\x8E\xB5"), std::wstring(L"Canci\u00F3n \U0001F3B5"));
    EXPECT_EQ(utf8_from_wide(L"Canci\u00F3n \U0001F3B5"), std::string("Canci\xC3\xB3n \xF0\x9F\x8E\xB5"));
    // Empty input is valid and gives an empty string, distinct from the nullopt of a refusal.
    EXPECT_EQ(wide_from_utf8(""), std::wstring());

    for (const std::string& bad : {std::string("Canci\xF3n"), std::string("\xC3"), std::string("a\xED\xA0\x80z")})
        EXPECT_EQ(wide_from_utf8(bad), std::nullopt) << bad;
    // Surrogates without their partner, one high and one low.
    for (const std::wstring& bad : {std::wstring(1, wchar_t(0xD800)), std::wstring(L"a") + wchar_t(0xDC00) + L"b"})
        EXPECT_EQ(utf8_from_wide(bad), std::nullopt);
}

}  // namespace
}  // namespace morvesk
