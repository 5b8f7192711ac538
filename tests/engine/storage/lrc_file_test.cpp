/*
 * Calls write_lrc_file for one song name while the matching .lrc name is free, held by a file, or
 * held by a link. Each case works in a subfolder of its own: it prepares the name, writes, then
 * checks the returned path, the new bytes, the earlier content and the number of entries. The
 * link's target is shared by all cases and lies outside those subfolders, so it adds nothing to
 * their counts.
 */
#include "engine/storage/lrc_file.h"

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "engine/storage/path_text.h"
#include "support/files.h"
#include "support/special_files.h"
#include "support/temp_dir.h"

namespace morvesk {
namespace {

namespace fs = std::filesystem;

// The .lrc takes the song's stem, or the next free number: never another's file, never
// through a link.
TEST(LrcFile, WrittenBesideTheSongWithoutReplacingAnything)
{
    test::TempDir folder;
    const fs::path elsewhere = folder.path() / "elsewhere.txt";
    test::write_file(elsewhere, "kept");
    const struct {
        const char* name;
        std::function<bool(const fs::path& taken)> make;  // at the .lrc's own name; false: not here
        const char* saved_as;
    } cases[] = {
        {"free name", [](const fs::path&) { return true; }, "Canción_1.lrc"},
        {"the user's own .lrc", [](const fs::path& taken) {
             test::write_file(taken, "kept");
             return true;
         }, "Canción_1 (2).lrc"},
        {"a link", [&](const fs::path& taken) { return test::make_symlink(elsewhere, taken); }, "Canción_1 (2).lrc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path here = folder.path() / c.name;
        fs::create_directories(here);
        const fs::path taken = here / path_from_utf8("Canción_1.lrc");
        if (!c.make(taken)) {
            continue;  // no links on this file system
        }
        // symlink_status looks at the link itself, so a link counts as taking the name whatever it
        // points to. The content read next does go through the link, which gives "kept" for both
        // occupied cases.
        const bool was_taken = fs::exists(fs::symlink_status(taken));
        const std::string before = was_taken ? test::read_file(taken) : "";

        const auto written = write_lrc_file(here / path_from_utf8("Canción_1.mp3"), "[00:01.00]Hola\r\n");
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(*written, here / path_from_utf8(c.saved_as));
        EXPECT_EQ(test::read_file(*written), "[00:01.00]Hola\r\n");
        if (was_taken) {
            EXPECT_EQ(test::read_file(taken), before);
        }
        EXPECT_EQ(test::read_file(elsewhere), "kept");
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(here)) {
            ++files;
        }
        // An occupied name gives two entries, the old one and the new " (2)" file; a free name
        // gives one.
        EXPECT_EQ(files, was_taken ? 2u : 1u) << "a part file left behind";
    }
}

}  // namespace
}  // namespace morvesk
