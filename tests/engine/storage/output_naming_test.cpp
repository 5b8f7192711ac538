/*
 * Checks how a song title becomes a file name and how a download reaches that name through
 * PartFile. A PartFile goes through open, which settles on a free name and holds a file with
 * ".part" added, then write, then publish, which gives the bytes their real name. The tests put
 * files, links or second writers in the way of these steps and then compare whole folders, so a
 * replaced file or a leftover shows up as well as a wrong name. Open PartFile objects also share
 * state within the process: remove_open_part_files reaches them without being handed them.
 */
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/storage/output_naming.h"
#include "engine/storage/file_layer.h"
#include "engine/storage/part_file.h"
#include "engine/storage/path_text.h"
#include "engine_test_support.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/special_files.h"
#include "support/temp_dir.h"

namespace morvesk {
namespace {

namespace fs = std::filesystem;

// Every entry of a folder, with a file's bytes or "-> target" for a link.
std::map<std::string, std::string> folder_contents(const fs::path& folder)
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // The link test comes first: reading a link as a file would follow it and show the
        // target's bytes, or fail where the target does not exist.
        contents[file_name_text(entry.path())] = entry.is_symlink() ? "-> " + utf8_from_path(fs::read_symlink(entry.path()))
                                                                    : test::read_file(entry.path());
    }
    return contents;
}

// Writes `bytes` under the name that open() takes for `wanted`; returns that name.
std::string save(const fs::path& wanted, const std::string& bytes)
{
    // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and cannot be used in
    // a function that returns a string. After a failed step the later ones still run.
    PartFile file(wanted);
    EXPECT_TRUE(test::succeeded(file.open()));
    EXPECT_TRUE(test::succeeded(file.write(bytes)));
    EXPECT_TRUE(test::succeeded(file.publish()));
    // The name is asked for after open, since it may differ from `wanted`: "Eco.mp3" can come back
    // as "Eco (2).mp3".
    return file_name_text(file.destination());
}

// The version number is added only when a song has several versions. Characters a file name cannot
// hold, such as the colon, are dropped, and a title with nothing left becomes "cancion".
TEST(OutputNaming, VersionFileName)
{
    const struct {
        std::string title;
        std::size_t version;
        std::size_t versions;
        std::string expected;
    } cases[] = {
        {"Sueños de Cristal", 1, 1, "Sueños de Cristal.mp3"},
        {"Sueños de Cristal", 2, 2, "Sueños de Cristal_2.mp3"},
        {"Bajo la Lluvia: Ecos", 3, 3, "Bajo la Lluvia Ecos_3.mp3"},
        {"???", 1, 1, "cancion.mp3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(version_file_name(c.title, c.version, c.versions), c.expected);
    }
    EXPECT_EQ(version_folder("out", 12), fs::path("out") / "Version_12");
}

// Ninety characters of four bytes each make 360 bytes, past what a name may hold.
// The longest name is that of a copy's instrumental stem while it is being tagged.
TEST(OutputNaming, ALongTitleIsCutToFitWithItsCopyNumberAndPartFile)
{
    const std::string emoji = "\xF0\x9F\x94\xA5";
    std::string four_bytes;
    for (int i = 0; i < 90; ++i) {
        four_bytes += emoji;
    }
    std::string euros;
    for (int i = 0; i < 73; ++i) {
        euros += "€";
    }
    // The title part has 220 bytes at most and is cut between characters. Alone it keeps 55 emoji,
    // 220 bytes; with "_2" 218 are left, so 54 emoji, 216 bytes. The 73 euro signs take 219 bytes
    // and the space is the 220th, so the cut falls right after the space, which then goes too.
    const struct {
        std::string title;
        std::size_t versions;
        std::string expected;
    } cases[] = {
        {four_bytes, 1, four_bytes.substr(0, 220) + ".mp3"},
        {four_bytes, 2, four_bytes.substr(0, 216) + "_2.mp3"},
        {euros + " €", 1, euros + ".mp3"},  // no space left at the cut
    };
    test::TempDir folder;
    for (const auto& c : cases) {
        // The version is 2 in each row, yet the rows with one version expect no "_2": the count of
        // versions decides, not the version itself.
        const std::string name = version_file_name(c.title, 2, c.versions);
        EXPECT_EQ(name, c.expected);
        const fs::path copy = numbered_name(folder.path() / path_from_utf8(name), 1000);
        fs::path longest = copy.parent_path() / path_from_utf8(utf8_from_path(copy.stem()) + " (instrumental).mp3");
        // For the 220-byte title the parts add up to 255 bytes with a copy suffix such as "
        // (1000)": 220 + 7 + 15 for " (instrumental)" + 4 for ".mp3" + 9 for ".part.new". That is
        // the longest name many file systems take, so a longer title part would make the write
        // below fail.
        longest += ".part.new";
        test::write_file(longest, "fits");
        EXPECT_EQ(test::read_file(longest), "fits");
    }
}

TEST(PartFile, TakesTheFirstNameWhereNeitherTheFileNorItsPartFileExists)
{
    // The search starts from the plain name and stops at the first gap: with the plain name and
    // "(3)" taken, "(2)" is the answer and not "(4)". A numbered copy alone does not block the
    // plain name.
    const struct {
        std::vector<std::string> existing;
        std::vector<std::string> in_use;  // part files another live download holds open
        std::string expected;
    } cases[] = {
        {{}, {}, "Fuego Neón_1.mp3"},
        {{"Fuego Neón_1.mp3"}, {}, "Fuego Neón_1 (2).mp3"},
        {{"Fuego Neón_1.mp3", "Fuego Neón_1 (2).mp3"}, {}, "Fuego Neón_1 (3).mp3"},
        {{"Fuego Neón_1.mp3", "Fuego Neón_1 (3).mp3"}, {}, "Fuego Neón_1 (2).mp3"},
        {{"Fuego Neón_1 (2).mp3"}, {}, "Fuego Neón_1.mp3"},
        // Part files of another run still downloading.
        {{}, {"Fuego Neón_1.mp3.part"}, "Fuego Neón_1 (2).mp3"},
        {{"Fuego Neón_1.mp3"}, {"Fuego Neón_1 (2).mp3.part"}, "Fuego Neón_1 (3).mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        test::TempDir folder;
        std::map<std::string, std::string> expected;
        for (const std::string& name : c.existing) {
            test::write_file(folder.path() / path_from_utf8(name), "earlier " + name);
            expected[name] = "earlier " + name;
        }
        // These handles must stay open until the save is done. Once closed, the part files would
        // look like those of a killed program and their names would be taken.
        std::vector<files::FileHandle> open_parts;
        for (const std::string& name : c.in_use) {
            auto made = files::create_new_file(folder.path() / path_from_utf8(name));
            ASSERT_TRUE(made) << name;
            open_parts.push_back(std::move(*made));
            // The other download has written nothing yet, so its part file must still be there and
            // still be empty after the save.
            expected[name] = "";
        }
        expected[c.expected] = "new song";

        EXPECT_EQ(save(folder.path() / path_from_utf8("Fuego Neón_1.mp3"), "new song"), c.expected);

        EXPECT_EQ(folder_contents(folder.path()), expected) << "something was replaced, or a part file stayed";
    }
}

// A killed download leaves its part file open by nobody: the next download of that name
// takes its place, so nothing half-written stays behind.
TEST(PartFile, PartFileLeftByAKilledProgramGivesWay)
{
    test::TempDir folder;
    test::write_file(folder.path() / path_from_utf8("Fuego Neón_1.mp3.part"), "half a song");
    // The plain name is free once its own leftover is removed, so the search never gets to "(2)"
    // and this second leftover stays.
    test::write_file(folder.path() / path_from_utf8("Fuego Neón_1 (2).mp3.part"), "half another");

    EXPECT_EQ(save(folder.path() / path_from_utf8("Fuego Neón_1.mp3"), "new song"), "Fuego Neón_1.mp3");

    EXPECT_EQ(folder_contents(folder.path()),
              (std::map<std::string, std::string>{{"Fuego Neón_1.mp3", "new song"},
                                                  {"Fuego Neón_1 (2).mp3.part", "half another"}}));
}

TEST(PartFile, NeverWritesThroughALink)
{
    test::TempDir outside;
    const fs::path earlier_song = outside.path() / "earlier.mp3";
    // Never created, so a link to it dangles. A check that follows links would call such a name
    // free, and writing there would create a file outside the folder.
    const fs::path nothing_yet = outside.path() / "nothing-yet.mp3";
    const struct {
        const char* name;
        const char* link;
        fs::path target;
    } cases[] = {
        {"part name links to a song outside", "Eco.mp3.part", earlier_song},
        {"part name links to a free name outside", "Eco.mp3.part", nothing_yet},
        {"song name links to a free name outside", "Eco.mp3", nothing_yet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each row, so damage done in one row cannot show up as a failure of the
        // next.
        test::write_file(earlier_song, "earlier song");
        test::TempDir folder;
        if (!test::make_symlink(c.target, folder.path() / c.link))
            GTEST_SKIP() << "this platform cannot make links here";

        // A link at either name, the song's or the part file's, rules out the whole pair, so the
        // three rows end at the same copy number.
        EXPECT_EQ(save(folder.path() / "Eco.mp3", "new song"), "Eco (2).mp3");

        EXPECT_EQ(folder_contents(folder.path()),
                  (std::map<std::string, std::string>{{c.link, "-> " + utf8_from_path(c.target)}, {"Eco (2).mp3", "new song"}}));
        // Besides the earlier song being untouched, this shows that "nothing-yet.mp3" was not
        // created through a link.
        EXPECT_EQ(folder_contents(outside.path()), (std::map<std::string, std::string>{{"earlier.mp3", "earlier song"}}));
    }
}

TEST(PartFile, TwoDownloadsOfOneNameGetTwoFiles)
{
    test::TempDir folder;
    const fs::path wanted = folder.path() / "Eco.mp3";
    PartFile first(wanted);
    PartFile second(wanted);
    // The order of the open calls hands out the names: the first gets "Eco.mp3" and the second
    // "Eco (2).mp3". The writes are interleaved so that a shared part file would show mixed bytes.
    ASSERT_TRUE(first.open());
    ASSERT_TRUE(second.open());
    ASSERT_TRUE(first.write("first "));
    ASSERT_TRUE(second.write("second "));
    ASSERT_TRUE(first.write("song"));
    ASSERT_TRUE(second.write("song"));
    // The second finishes first: the name it took stays its own.
    ASSERT_TRUE(test::succeeded(second.publish()));
    ASSERT_TRUE(test::succeeded(first.publish()));

    EXPECT_EQ(folder_contents(folder.path()),
              (std::map<std::string, std::string>{{"Eco.mp3", "first song"}, {"Eco (2).mp3", "second song"}}));
}

// Tagging takes a while (the cover is fetched first): another download of the same name
// meanwhile must not take the part file for one left by a killed program.
TEST(PartFile, APartFileBeingTaggedKeepsItsName)
{
    test::TempDir folder;
    const fs::path wanted = folder.path() / "Eco.mp3";
    PartFile tagged(wanted);
    ASSERT_TRUE(tagged.open());
    ASSERT_TRUE(tagged.write("song"));
    // Puts the tag in front of the song and, with 0, drops none of its bytes: "song" becomes "TAG
    // song".
    ASSERT_TRUE(test::succeeded(tagged.replace_head("TAG ", 0)));

    // "Eco.mp3" itself does not exist yet. Only the part file, still held after its head was
    // replaced, keeps this second download off the name.
    EXPECT_EQ(save(wanted, "other song"), "Eco (2).mp3");
    ASSERT_TRUE(test::succeeded(tagged.publish()));

    EXPECT_EQ(folder_contents(folder.path()),
              (std::map<std::string, std::string>{{"Eco.mp3", "TAG song"}, {"Eco (2).mp3", "other song"}}));
}

TEST(PartFile, PublishesUnderTheRealNameOnlyWhenComplete)
{
    test::TempDir folder;
    const auto destination = folder.path() / "song.mp3";
    {
        // The block ends without a publish, so the destructor has to clear the part file away.
        PartFile file(destination);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write("half"));
        EXPECT_TRUE(fs::exists(folder.path() / "song.mp3.part"));
    }
    EXPECT_TRUE(fs::is_empty(folder.path())) << "an abandoned part file is removed";

    EXPECT_EQ(save(destination, "whole"), "song.mp3");
    EXPECT_EQ(folder_contents(folder.path()), (std::map<std::string, std::string>{{"song.mp3", "whole"}}));
}

TEST(PartFile, NeverReplacesAFileThatAppearedMeanwhile)
{
    test::TempDir folder;
    const auto destination = folder.path() / "song.mp3";
    {
        PartFile file(destination);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write("new"));
        // The name was free at open and is taken only now, so the check made there cannot help:
        // publish itself has to refuse to replace the file.
        test::write_file(destination, "old");
        const Status published = file.publish();
        ASSERT_FALSE(published);
        EXPECT_EQ(published.error(), "Ya existe un archivo con ese nombre");
    }
    // Read after the block, when the PartFile is gone: the refused download leaves no part file
    // either.
    EXPECT_EQ(folder_contents(folder.path()), (std::map<std::string, std::string>{{"song.mp3", "old"}}));
}

TEST(PartFile, RemovingTheOpenPartFilesLeavesEverythingElse)
{
    if (test::under_wine())
        GTEST_SKIP() << "Wine keeps a removed file's name until its last handle closes; Windows 10 on NTFS "
                        "frees it at once";
    test::TempDir folder;
    test::write_file(folder.path() / "earlier.mp3", "earlier song");
    // Ends in ".part" but was not opened by a PartFile of this process. It must survive, so
    // removal cannot go by the file extension.
    test::write_file(folder.path() / "other.mp3.part", "another run's download");
    EXPECT_EQ(save(folder.path() / "saved.mp3", "saved song"), "saved.mp3");
    {
        PartFile first(folder.path() / "first.mp3");
        PartFile second(folder.path() / "second.mp3");
        ASSERT_TRUE(first.open());
        ASSERT_TRUE(second.open());
        ASSERT_TRUE(first.write("half"));

        // Called while both objects are alive, as they would be if the program had to leave in the
        // middle of downloads.
        remove_open_part_files();

        EXPECT_EQ(folder_contents(folder.path()), (std::map<std::string, std::string>{
                                                      {"earlier.mp3", "earlier song"},
                                                      {"other.mp3.part", "another run's download"},
                                                      {"saved.mp3", "saved song"},
                                                  }));
        // Its part file is gone, so publish must report failure and not claim a saved song.
        EXPECT_FALSE(second.publish());
        // Another run may take the freed name before these objects go away.
        test::write_file(folder.path() / "first.mp3.part", "another run's download");
    }
    // The destructor of `first` has run by now. Had it removed its part file by name once more, it
    // would have deleted the other run's download.
    EXPECT_EQ(test::read_file(folder.path() / "first.mp3.part"), "another run's download");
    EXPECT_FALSE(fs::exists(folder.path() / "second.mp3"));
}

}  // namespace
}  // namespace morvesk
