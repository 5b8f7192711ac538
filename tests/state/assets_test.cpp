#include "state/assets.h"

#include <filesystem>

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

    std::filesystem::current_path(working);
    const auto program = morvesk::test::this_program();
    EXPECT_EQ(path, program.parent_path() / "assets" / "morvesk-logo.png");
}

}  // namespace
}  // namespace morvesk::state
