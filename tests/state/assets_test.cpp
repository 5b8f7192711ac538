/*
 * Asks for an asset's path in two ways: from the real running program, and from a made-up program
 * folder inside a throwaway tree. The second way lets both folder layouts be tried without
 * installing anything. Only paths are compared, so the logo itself never has to exist.
 */
#include "state/assets.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "isolated_folders.h"
#include "support/this_program.h"

namespace morvesk::state {
namespace {

TEST(Assets, PathIsBesideTheProgramWhateverTheWorkingFolder)
{
    test::IsolatedFolders folders;
    const auto working = std::filesystem::current_path();
    std::filesystem::current_path(folders.root());

    const auto path = asset_path("morvesk-logo.png");

    // The working folder belongs to the whole process, so it is put back before anything is
    // compared and before the temporary tree it points into is removed.
    std::filesystem::current_path(working);
    const auto program = morvesk::test::this_program();
    EXPECT_EQ(path, program.parent_path() / "assets" / "morvesk-logo.png");
}

// A build tree or a Windows folder keeps the assets beside the program; an installed
// package keeps them under ../share/morvesk.
TEST(Assets, InstalledFolderIsUsedOnlyWhenNoneIsBesideTheProgram)
{
    struct Case {
        bool beside;
        bool installed;
        const char* expected;
    };
    // The folder beside the program wins when both exist, and it is also the answer when neither
    // does.
    const Case cases[] = {
        {true, false, "bin/assets/morvesk-logo.png"},
        {false, true, "share/morvesk/assets/morvesk-logo.png"},
        {true, true, "bin/assets/morvesk-logo.png"},
        {false, false, "bin/assets/morvesk-logo.png"},
    };
    for (const Case& c : cases) {
        // A new tree for each case keeps the folders made for one row from deciding the next.
        test::IsolatedFolders folders;
        const auto prefix = folders.root() / "usr";
        std::filesystem::create_directories(prefix / "bin");
        if (c.beside)
            std::filesystem::create_directories(prefix / "bin" / "assets");
        if (c.installed)
            std::filesystem::create_directories(prefix / "share" / "morvesk" / "assets");

        EXPECT_EQ(asset_path_from(prefix / "bin", "morvesk-logo.png"), prefix / c.expected)
            << "beside " << c.beside << ", installed " << c.installed;
    }
}

}  // namespace
}  // namespace morvesk::state
