/*
 * Checks clean_frame_text with a table of short inputs and one oversized lyric. Each case gives
 * the text, whether line breaks are kept, a byte limit and the exact bytes expected back.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/text/frame_text.h"

namespace morvesk {
namespace {

TEST(FrameText, CleansAndBoundsServiceText)
{
    struct Case {
        const char* name;
        std::string text;
        bool lines;
        // Counts bytes, not characters: "aaaño" with 4 gives "aaa" because ñ would need bytes 4
        // and 5, while "aaañ" fits 5 exactly.
        std::size_t max_bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"accents kept", "Canción de Año", false, 1024, "Canción de Año"},
        {"controls removed", "a\x01\x1b[31mb\x7f\tc", false, 1024, "a[31mbc"},
        {"line breaks kept in lyrics", "[Verse]\r\nuno\rdos\n\n[Chorus]\x07", true, 1024, "[Verse]\nuno\ndos\n\n[Chorus]"},
        {"line breaks dropped elsewhere", "uno\ndos", false, 1024, "unodos"},
        {"C1 controls removed", "a\xC2\x85z", true, 1024, "az"},
        {"invalid UTF-8 replaced", "a\xFF" "b\xC3", false, 1024, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
        {"cut at a character boundary", "aaaño", false, 4, "aaa"},
        {"cut exactly at the bound", "aaañ", false, 5, "aaañ"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clean_frame_text(c.text, c.lines, c.max_bytes), c.expected) << c.name;
    }
}

TEST(FrameText, HugeLyricsStayWithinTheirBound)
{
    std::string huge;
    while (huge.size() < (1u << 20)) {
        huge += "Línea ñ\n";
    }
    const std::string clean = clean_frame_text(huge, true, LYRICS_MAX_BYTES);
    EXPECT_LE(clean.size(), LYRICS_MAX_BYTES);
    // Ending at a character boundary may leave up to 3 bytes of the limit unused, no more.
    EXPECT_GT(clean.size(), LYRICS_MAX_BYTES - 4);
    EXPECT_TRUE(huge.starts_with(clean));
}

}  // namespace
}  // namespace morvesk
