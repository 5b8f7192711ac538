/*
 * Checks the text of playlist entries and how they are added to "canciones.m3u8" in a folder.
 * playlist_entry turns a ListedFile into two lines, and append_to_playlist creates the file with
 * its header or extends one that is there. The tests compare the whole file after each append,
 * since a refused or failed append must leave the earlier bytes as they were.
 */
#include "engine/storage/playlist.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>

#include "engine/storage/path_text.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/special_files.h"
#include "support/temp_dir.h"

namespace morvesk {
namespace {

// Seconds are rounded, so 185.6 gives 186. A missing, NaN or negative duration gives -1. Line
// breaks are taken out of the title, as they would split the entry into more lines, and the path
// is normalised: "./Version_1/../Version_1/b.mp3" becomes "Version_1/b.mp3".
TEST(Playlist, EntryNamesTheFileWithForwardSlashes)
{
    struct Case {
        ListedFile entry;
        std::string line;
    };
    const Case cases[] = {
        {{{"Sueños de Cristal", 2}, path_from_utf8("Version_2") / path_from_utf8("Sueños de Cristal_2.mp3"), 185.6},
         "#EXTINF:186,Sueños de Cristal – versión 2\r\nVersion_2/Sueños de Cristal_2.mp3\r\n"},
        {{{"Sin duración", 1}, "Version_1/a.mp3", std::nullopt}, "#EXTINF:-1,Sin duración – versión 1\r\nVersion_1/a.mp3\r\n"},
        {{{"Rara", 1}, "a.mp3", std::numeric_limits<double>::quiet_NaN()}, "#EXTINF:-1,Rara – versión 1\r\na.mp3\r\n"},
        {{{"Uno, dos\r\ntres", 1}, "./Version_1/../Version_1/b.mp3", -3.0},
         "#EXTINF:-1,Uno, dostres – versión 1\r\nVersion_1/b.mp3\r\n"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(playlist_entry(test.entry), test.line);
    }
}

namespace fs = std::filesystem;

const ListedFile FIRST{{"Uno", 1}, "Version_1/Uno_1.mp3", 120.0};
const ListedFile SECOND{{"Dos", 2}, "Version_2/Dos_2.mp3", 95.4};

TEST(Playlist, StartsWithItsHeaderOnceAndTakesEntriesWhole)
{
    test::TempDir folder;
    ASSERT_TRUE(append_to_playlist(folder.path(), FIRST));
    ASSERT_TRUE(append_to_playlist(folder.path(), SECOND));
    // No byte-order mark: some players show it as a broken first entry.
    EXPECT_EQ(test::read_file(folder.path() / "canciones.m3u8"),
              "#EXTM3U\r\n" + playlist_entry(FIRST) + playlist_entry(SECOND));
}

// An entry keeps the line ends the file has, and nothing goes into a file that is no
// playlist.
TEST(Playlist, EntriesKeepTheFilesLineEndsAndGoOnlyIntoAPlaylist)
{
    const std::string entry = playlist_entry(FIRST);
    std::string lf_entry = entry;
    // The same entry with bare LF ends, expected where the playlist already uses them. A file with
    // no line end to go by gets CR LF.
    std::erase(lf_entry, '\r');
    const std::string not_a_playlist(50'000, 'x');
    const struct {
        const char* name;
        std::string before;
        bool appended;
        std::string after;  // when appended
    } cases[] = {
        {"CR LF", "#EXTM3U\r\n", true, "#EXTM3U\r\n" + entry},
        {"LF", "#EXTM3U\n", true, "#EXTM3U\n" + lf_entry},
        {"LF, the last line without its end", "#EXTM3U\n#EXTINF:1,a\na.mp3", true,
         "#EXTM3U\n#EXTINF:1,a\na.mp3\n" + lf_entry},
        {"CR LF, the last line without its end", "#EXTM3U\r\na.mp3", true, "#EXTM3U\r\na.mp3\r\n" + entry},
        {"a byte-order mark before the header", "\xEF\xBB\xBF#EXTM3U\n", true, "\xEF\xBB\xBF#EXTM3U\n" + lf_entry},
        {"the header alone, no line end", "#EXTM3U", true, "#EXTM3U\r\n" + entry},
        {"something else", not_a_playlist, false, {}},
        {"an M3U header further down", "notas\n#EXTM3U\n", false, {}},
        {"a plain list of files", "Version_1/a.mp3\r\n", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        const fs::path playlist = folder.path() / "canciones.m3u8";
        test::write_file(playlist, c.before);
        const Status appended = append_to_playlist(folder.path(), FIRST);
        EXPECT_EQ(appended.ok(), c.appended);
        // A refused file must keep its bytes exactly, without even a line end added.
        EXPECT_EQ(test::read_file(playlist), c.appended ? c.after : c.before);
        if (!c.appended) {
            EXPECT_EQ(appended.error(), "no empieza por #EXTM3U: no es una lista de reproducción");
        }
    }
}

TEST(Playlist, AnEntryCutByAFullDiskIsTakenBack)
{
    if (!test::FileSizeLimit::available()) {
        GTEST_SKIP() << "no file size cap on this platform";
    }
    test::TempDir folder;
    ASSERT_TRUE(append_to_playlist(folder.path(), FIRST));
    const std::string before = test::read_file(folder.path() / "canciones.m3u8");
    {
        // Leaves room for 20 more bytes, fewer than the second entry needs, so the append runs out
        // of space before the entry is whole.
        const test::FileSizeLimit limit(before.size() + 20);
        EXPECT_FALSE(append_to_playlist(folder.path(), SECOND));
    }
    // Read once the cap is lifted. The file ends after the first entry again, with no piece of the
    // second left for a player to trip over.
    EXPECT_EQ(test::read_file(folder.path() / "canciones.m3u8"), before);
}

}  // namespace
}  // namespace morvesk
