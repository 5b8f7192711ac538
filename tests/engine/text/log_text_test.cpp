/*
 * Pins down what clean_for_log returns for text that could break up a log line. In these cases
 * each control, line separator, bidirectional control or malformed byte becomes one U+FFFD, and
 * results hold at most 200 code points.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/text/log_text.h"

namespace morvesk {
namespace {

using namespace std::string_literals;

// A std::string rather than a literal, so that "a" + R compiles in the table.
const std::string R = "\xEF\xBF\xBD";  // U+FFFD

// Repeats a whole piece, which the fill constructor of std::string can't do for multibyte text
// such as "ñ".
std::string times(std::size_t count, const std::string& piece)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

TEST(LogText, ServiceTextCannotForgeLinesOrDriveATerminal)
{
    // Past 200 code points, 199 stay and the ellipsis takes the last place. A replaced control
    // counts as one of them.
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"plain", "SUCCESS", "SUCCESS"},
        {"accents and emoji", "Canción ñ 🎵", "Canción ñ 🎵"},
        {"empty", "", ""},
        {"line breaks", "t-1\r\nProceso finalizado: 9 canciones", "t-1" + R + R + "Proceso finalizado: 9 canciones"},
        {"clear screen", "\x1b[2J\x1b[H", R + "[2J" + R + "[H"},
        {"tab, NUL and DEL", "a\tb\0c\x7f"s, "a" + R + "b" + R + "c" + R},
        {"C1 control sequence introducer", "a\xC2\x9B" "31m", "a" + R + "31m"},
        {"line and paragraph separators", "a\u2028b\u2029c", "a" + R + "b" + R + "c"},
        {"bidirectional override", "abc\u202Edcba\u2066x\u2069", "abc" + R + "dcba" + R + "x" + R},
        {"bytes that are not UTF-8", "a\xFF\xC3", "a" + R + R},
        {"exactly 200 code points", times(200, "ñ"), times(200, "ñ")},
        {"201 code points", times(201, "a"), times(199, "a") + "…"},
        {"long and multibyte", times(300, "ñ"), times(199, "ñ") + "…"},
        {"cut falls on a control", times(198, "a") + "\n" + times(50, "b"), times(198, "a") + R + "…"},
        {"5 MB status", std::string(5'000'000, 'x'), std::string(199, 'x') + "…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clean_for_log(c.text), c.expected);
    }
}

}  // namespace
}  // namespace morvesk
