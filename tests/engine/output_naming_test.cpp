/*
 * Checks how a finished song gets its name and how its file appears on disk. Names are built from
 * the title and version, then moved on to a free one if taken; PartFile writes beside the
 * destination and gives the file its real name on publish. The tests work in temporary folders and
 * look at what is left there once the PartFile has been destroyed.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/output_naming.h"
#include "engine/part_file.h"
#include "engine/path_text.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace morvesk {
namespace {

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
    EXPECT_EQ(version_folder("out", 12), std::filesystem::path("out") / "Version_12");
}

TEST(OutputNaming, FirstFreeNameSkipsEveryTakenName)
{
    // Counting starts at 2 and takes the first gap: with the plain name and (3) present, the
    // answer is (2). The plain name wins whenever it is free, even if (2) exists.
    const struct {
        std::vector<std::string> existing;
        std::string expected;
    } cases[] = {
        {{}, "Fuego Neón_1.mp3"},
        {{"Fuego Neón_1.mp3"}, "Fuego Neón_1 (2).mp3"},
        {{"Fuego Neón_1.mp3", "Fuego Neón_1 (2).mp3"}, "Fuego Neón_1 (3).mp3"},
        {{"Fuego Neón_1.mp3", "Fuego Neón_1 (3).mp3"}, "Fuego Neón_1 (2).mp3"},
        {{"Fuego Neón_1 (2).mp3"}, "Fuego Neón_1.mp3"},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so files from the one before cannot count as taken.
        test::TempDir folder;
        for (const std::string& name : c.existing) {
            test::write_file(folder.path() / path_from_utf8(name), "old");
        }
        EXPECT_EQ(file_name_text(first_free_name(folder.path() / path_from_utf8("Fuego Neón_1.mp3"))), c.expected);
    }

    test::TempDir folder;
    // The link's target does not exist, so a check that follows links would call the name free.
    std::filesystem::create_symlink(folder.path() / "nowhere", folder.path() / "Eco.mp3");
    EXPECT_EQ(first_free_name(folder.path() / "Eco.mp3").filename(), "Eco (2).mp3") << "a dangling link is taken";
}

TEST(PartFile, PublishesUnderTheRealNameOnlyWhenComplete)
{
    test::TempDir folder;
    const auto destination = folder.path() / "song.mp3";
    {
        // The scope ends without publish(), which leaves the clean-up to the destructor.
        PartFile file(destination);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write("half"));
        EXPECT_TRUE(std::filesystem::exists(folder.path() / "song.mp3.part"));
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "an abandoned part file is removed";

    {
        PartFile file(destination);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write("whole"));
        ASSERT_TRUE(file.publish()) << file.error();
    }
    // Read after the object is gone, so this also shows that its destructor leaves a published
    // file alone.
    EXPECT_EQ(test::read_file(destination), "whole");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "song.mp3.part"));
}

TEST(PartFile, NeverReplacesAFileThatAppearedMeanwhile)
{
    test::TempDir folder;
    const auto destination = folder.path() / "song.mp3";
    {
        PartFile file(destination);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write("new"));
        // The rival file appears after open() and before publish(), so checking for a free name at
        // the start would not be enough; publish() itself must refuse.
        test::write_file(destination, "old");
        EXPECT_FALSE(file.publish());
        EXPECT_FALSE(file.error().empty());
    }
    EXPECT_EQ(test::read_file(destination), "old");
    // A refused publish leaves no part file behind either.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "song.mp3.part"));
}

}  // namespace
}  // namespace morvesk
