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

// The .lrc takes the song's stem or nothing: never another's file, never through a link,
// never a stem of its own that pairs with no song. A part file left by a killed program
// is no obstacle.
TEST(LrcFile, WrittenBesideTheSongWithoutReplacingAnything)
{
    test::TempDir folder;
    const fs::path elsewhere = folder.path() / "elsewhere.txt";
    test::write_file(elsewhere, "kept");
    const struct {
        const char* name;
        std::function<bool(const fs::path& taken)> make;  // at the .lrc's own name; false: not here
        bool written;
    } cases[] = {
        {"free name", [](const fs::path&) { return true; }, true},
        {"the user's own .lrc", [](const fs::path& taken) {
             test::write_file(taken, "kept");
             return true;
         }, false},
        {"a link", [&](const fs::path& taken) { return test::make_symlink(elsewhere, taken); }, false},
        {"a part file left by a killed program", [](const fs::path& taken) {
             fs::path part = taken;
             part += ".part";
             test::write_file(part, "[00:00.00]cortado");
             return true;
         }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path here = folder.path() / c.name;
        fs::create_directories(here);
        const fs::path lrc = here / path_from_utf8("Canción_1.lrc");
        if (!c.make(lrc)) {
            continue;  // no links on this file system
        }
        const bool was_taken = fs::exists(fs::symlink_status(lrc));
        const std::string before = was_taken ? test::read_file(lrc) : "";

        const auto written = write_lrc_file(here / path_from_utf8("Canción_1.mp3"), "[00:01.00]Hola\r\n");
        ASSERT_EQ(written.ok(), c.written);
        if (c.written) {
            EXPECT_EQ(*written, lrc);
            EXPECT_EQ(test::read_file(lrc), "[00:01.00]Hola\r\n");
        } else {
            EXPECT_EQ(test::read_file(lrc), before);
        }
        EXPECT_EQ(test::read_file(elsewhere), "kept");
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(here)) {
            ++files;
        }
        EXPECT_EQ(files, 1u) << "a part file or a numbered copy left behind";
    }
}

}  // namespace
}  // namespace morvesk
