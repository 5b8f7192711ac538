#include "engine/storage/playlist.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/storage/path_text.h"

namespace morvesk {
namespace {

TEST(Playlist, EntryNamesTheFileWithForwardSlashes)
{
    struct Case {
        PlaylistEntry entry;
        std::string line;
    };
    const Case cases[] = {
        {{"Sueños de Cristal", 2, path_from_utf8("Version_2") / path_from_utf8("Sueños de Cristal_2.mp3"), 185.6},
         "#EXTINF:186,Sueños de Cristal – versión 2\r\nVersion_2/Sueños de Cristal_2.mp3\r\n"},
        {{"Sin duración", 1, "Version_1/a.mp3", std::nullopt}, "#EXTINF:-1,Sin duración – versión 1\r\nVersion_1/a.mp3\r\n"},
        {{"Rara", 1, "a.mp3", std::numeric_limits<double>::quiet_NaN()}, "#EXTINF:-1,Rara – versión 1\r\na.mp3\r\n"},
        {{"Uno, dos\r\ntres", 1, "./Version_1/../Version_1/b.mp3", -3.0},
         "#EXTINF:-1,Uno, dostres – versión 1\r\nVersion_1/b.mp3\r\n"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(playlist_entry(test.entry), test.line);
    }
}

}  // namespace
}  // namespace morvesk
