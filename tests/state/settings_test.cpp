#include "state/settings.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_size_limit.h"
#include "isolated_folders.h"

namespace morvesk::state {
namespace {

using nlohmann::json;
using test::FileSizeLimit;
using test::IsolatedFolders;
using test::read_bytes;
using test::write_bytes;

std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().filename());
    return files;
}

class Settings : public ::testing::Test {
protected:
    IsolatedFolders folders;
};

TEST_F(Settings, LocationFollowsAppdataElseHome)
{
    const auto in_home = folders.home() / ".morvesk" / "Morvesk" / "suno-generator.json";
    const struct {
        std::optional<std::string> appdata;
        std::filesystem::path expected;
    } cases[] = {
        {folders.appdata().string(), folders.appdata() / "Morvesk" / "suno-generator.json"},
        {"", in_home},
        {std::nullopt, in_home},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.appdata.value_or("<unset>"));
        folders.appdata_env().set(c.appdata);
        EXPECT_EQ(settings_file(), c.expected);
    }
    EXPECT_EQ(default_output_folder(), folders.home() / "Documents" / "SunoAPI");
}

TEST_F(Settings, UnusableFileGivesEmptyObjectAndStaysUntouched)
{
    const struct {
        const char* label;
        std::optional<std::string> bytes;
    } cases[] = {
        {"no file", std::nullopt},
        {"empty file", ""},
        {"array", R"(["output", "/music"])"},
        {"string", R"("/music")"},
        {"not JSON", "output = /music"},
        {"cut short", R"({"output": "/mus)"},
        {"not UTF-8", "{\"output\":\"\xff\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(folders.appdata());
        if (c.bytes)
            write_bytes(settings_file(), *c.bytes);

        EXPECT_EQ(load_settings(), json::object());
        EXPECT_EQ(read_bytes(settings_file()), c.bytes);
    }
}

TEST_F(Settings, LoadKeepsEveryMember)
{
    write_bytes(settings_file(), R"({"output": "/música", "api_key": "k", "extra": [1]})");
    EXPECT_EQ(load_settings(), json({{"output", "/música"}, {"api_key", "k"}, {"extra", {1}}}));
}

TEST_F(Settings, SaveCreatesFoldersAndWritesTextAsItself)
{
    folders.appdata_env().set((folders.root() / "not" / "yet" / "there").string());

    ASSERT_EQ(save_settings({{"output", "/home/ana/Música nueva"}}), std::nullopt);

    EXPECT_EQ(read_bytes(settings_file()), "{\n  \"output\": \"/home/ana/Música nueva\"\n}");
    EXPECT_EQ(files_in(settings_file().parent_path()),
              std::vector<std::filesystem::path>{"suno-generator.json"});
}

TEST_F(Settings, SaveReplacesTheWholeFile)
{
    write_bytes(settings_file(), R"({"api_key": "old-key", "output": "/old"})");

    ASSERT_EQ(save_settings({{"output", "/new"}}), std::nullopt);

    EXPECT_EQ(load_settings(), json({{"output", "/new"}}));
}

TEST_F(Settings, SaveUnderAPlainFileFails)
{
    const auto blocker = folders.root() / "blocker";
    write_bytes(blocker, "in the way");
    folders.appdata_env().set((blocker / "appdata").string());

    const auto error = save_settings({{"output", "/music"}});

    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->empty());
    EXPECT_EQ(read_bytes(blocker), "in the way");
}

TEST_F(Settings, FailedSaveLeavesPreviousFileWhole)
{
    const json previous = {{"output", "/previous"}};
    const struct {
        const char* label;
        json settings;
        std::optional<std::uint64_t> size_limit;
    } cases[] = {
        {"disk full", {{"output", std::string(4096, 'x')}}, 64},
        {"text not UTF-8", {{"output", "\xff"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.size_limit && !FileSizeLimit::available())
            continue;  // Windows cannot cap a process's file sizes
        ASSERT_EQ(save_settings(previous), std::nullopt);

        std::optional<std::string> error;
        {
            std::optional<FileSizeLimit> limit;
            if (c.size_limit)
                limit.emplace(*c.size_limit);
            error = save_settings(c.settings);
        }

        EXPECT_TRUE(error.has_value());
        EXPECT_EQ(load_settings(), previous);
        EXPECT_EQ(files_in(settings_file().parent_path()),
                  std::vector<std::filesystem::path>{"suno-generator.json"});
    }
}

}  // namespace
}  // namespace morvesk::state
