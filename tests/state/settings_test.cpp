/*
 * Checks where the settings live, what loading accepts and what saving leaves on disk, using real
 * files under a throwaway APPDATA. The code under test finds its file through settings_file(), so
 * a test steers it by changing the environment, not by passing a path. Loading answers anything
 * unusable with an empty object, while saving reports failure through a Status, so the failure
 * tests also look at what remains on disk.
 */
#include "state/settings.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/storage/path_text.h"
#include "isolated_folders.h"
#include "support/file_size_limit.h"
#include "support/special_files.h"

namespace morvesk::state {
namespace {

using nlohmann::json;
using test::IsolatedFolders;
using test::read_bytes;
using test::write_bytes;
using morvesk::test::FileSizeLimit;

// The directory iterator gives no fixed order; callers compare with a single name, so sort before
// expecting more.
std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().filename());
    return files;
}

class Settings : public ::testing::Test {
protected:
    // Built afresh for each test, before its body runs, so settings_file() already points into the
    // temporary tree.
    IsolatedFolders folders;
};

TEST_F(Settings, LocationFollowsAppdataElseHome)
{
    const auto in_home = folders.home() / ".morvesk" / "Morvesk" / "suno-generator.json";
    const std::string relative_line = "APPDATA no es una ruta absoluta (datos/app); la configuración y la lista de "
                                      "canciones pendientes se guardan en " +
                                      utf8_from_path(in_home.parent_path().make_preferred()) + ".";
    // A relative APPDATA would make the journal follow the working folder. The line shows
    // the folder as the system writes it (backslashes on Windows).
    const struct {
        std::optional<std::string> appdata;
        std::filesystem::path expected;
        std::optional<std::string> line;
    } cases[] = {
        {utf8_from_path(folders.appdata()), folders.appdata() / "Morvesk" / "suno-generator.json", std::nullopt},
        {"", in_home, std::nullopt},
        {std::nullopt, in_home, std::nullopt},
        {"datos/app", in_home, relative_line},
    };
    // Empty and unset both fall back to home silently; only the relative value yields a line.
    // Paths are asked for again after each change, so a location cached at the first call would
    // fail here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.appdata.value_or("<unset>"));
        folders.appdata_env().set(c.appdata);
        EXPECT_EQ(settings_file(), c.expected);
        EXPECT_EQ(journal_file().parent_path(), c.expected.parent_path());
        EXPECT_EQ(ignored_appdata_line(), c.line);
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
        // Without this the file of the preceding case would still be there; write_bytes makes the
        // folders again when needed.
        std::filesystem::remove_all(folders.appdata());
        if (c.bytes)
            write_bytes(settings_file(), *c.bytes);

        EXPECT_EQ(load_settings(), json::object());
        // For "no file" both sides are nullopt, so a load that creates the file fails too.
        EXPECT_EQ(read_bytes(settings_file()), c.bytes);
    }
}

// Loads on another thread, so that a read that blocks fails the test instead of hanging it.
json load_or_fail_when_blocked()
{
    auto loading = std::async(std::launch::async, load_settings);
    if (loading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "reading the settings blocked";
        // Has to come before get(), which waits for the same blocked read. Returning early would
        // not help, because the future from std::async also waits in its destructor.
        morvesk::test::release_fifo_reader(settings_file());
    }
    return loading.get();
}

TEST_F(Settings, OnlyABoundedRegularFileIsRead)
{
    const std::string object = R"({"output":"/a"})";
    // A valid object of exactly `size` bytes.
    const auto object_of_size = [](std::size_t size) {
        // The fixed text takes 13 bytes, 11 before the filler and 2 after, so 1048576 gives
        // 1048563 letters. A size below 13 would wrap around in the unsigned subtraction.
        return R"({"output":")" + std::string(size - 13, 'x') + R"("})";
    };
    const auto regular = [](std::string bytes) {
        // Captures by copy because the returned function outlives the parameter.
        return [bytes](const std::filesystem::path& path) {
            write_bytes(path, bytes);
            return true;
        };
    };
    // In the NUL and second-value rows the text starts with a complete object, so a reader that
    // stopped there would wrongly return one member. The two sizes around 1 MiB pin the limit as
    // inclusive.
    const struct {
        const char* label;
        // False when this platform cannot make such a file.
        std::function<bool(const std::filesystem::path&)> plant;
        bool readable;
    } cases[] = {
        {"folder", [](const auto& path) { return std::filesystem::create_directories(path); }, false},
        {"FIFO without a writer", morvesk::test::make_fifo, false},
        {"link to an endless device",
         [](const auto& path) { return morvesk::test::make_symlink(morvesk::test::endless_device(), path); }, false},
        {"one byte over 1 MiB", regular(object_of_size(1024 * 1024 + 1)), false},
        {"NUL byte, then a second object", regular(object + std::string(1, '\0') + "{\"output\":\"\xd1/b\"}"), false},
        {"NUL byte at the end", regular(object + std::string(1, '\0')), false},
        {"second value after the first", regular(object + " " + object), false},
        {"exactly 1 MiB", regular(object_of_size(1024 * 1024)), true},
        {"object followed by white space", regular(object + " \n"), true},
        {"link to a regular file",
         [&](const auto& path) {
             // The link target is relative, so it resolves against the link's own folder, where
             // this file is put.
             write_bytes(path.parent_path() / "elsewhere.json", object);
             return morvesk::test::make_symlink("elsewhere.json", path);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(folders.appdata());
        std::filesystem::create_directories(settings_file().parent_path());
        if (!c.plant(settings_file())) {
            std::cout << "[ SKIPPED  ] " << c.label << ": this platform cannot make one here\n";
            continue;
        }
        const auto type_before = std::filesystem::symlink_status(settings_file()).type();
        // is_regular_file follows links, so the linked file is compared as well, while the FIFO
        // and the endless device are left out: reading them here could block or never end.
        const auto bytes_before = std::filesystem::is_regular_file(settings_file()) ? read_bytes(settings_file())
                                                                                    : std::nullopt;

        const json loaded = load_or_fail_when_blocked();

        EXPECT_TRUE(loaded.is_object());
        EXPECT_EQ(loaded.size(), c.readable ? 1u : 0u);
        // symlink_status looks at the link itself, so replacing a link with a plain file would
        // show up.
        EXPECT_EQ(std::filesystem::symlink_status(settings_file()).type(), type_before);
        if (bytes_before) {
            EXPECT_EQ(read_bytes(settings_file()), bytes_before);
        }
    }
}

TEST_F(Settings, LoadKeepsEveryMember)
{
    write_bytes(settings_file(), R"({"output": "/música", "api_key": "k", "extra": [1]})");
    EXPECT_EQ(load_settings(), json({{"output", "/música"}, {"api_key", "k"}, {"extra", {1}}}));
}

TEST_F(Settings, SaveCreatesFoldersAndWritesTextAsItself)
{
    folders.appdata_env().set(utf8_from_path(folders.root() / "not" / "yet" / "there"));

    ASSERT_TRUE(save_settings({{"output", "/home/ana/Música nueva"}}).ok());

    EXPECT_EQ(read_bytes(settings_file()), "{\n  \"output\": \"/home/ana/Música nueva\"\n}");
    // A leftover temporary file would appear here as a second name.
    EXPECT_EQ(files_in(settings_file().parent_path()),
              std::vector<std::filesystem::path>{"suno-generator.json"});
}

TEST_F(Settings, SaveReplacesTheWholeFile)
{
    write_bytes(settings_file(), R"({"api_key": "old-key", "output": "/old"})");

    ASSERT_TRUE(save_settings({{"output", "/new"}}).ok());

    // The old api_key must be gone: saving replaces the members and does not merge them.
    EXPECT_EQ(load_settings(), json({{"output", "/new"}}));
}

TEST_F(Settings, SaveUnderAPlainFileFails)
{
    const auto blocker = folders.root() / "blocker";
    write_bytes(blocker, "in the way");
    // A folder cannot be created beneath a regular file, so this path fails whatever the user's
    // permissions.
    folders.appdata_env().set(utf8_from_path(blocker / "appdata"));

    const Status saved = save_settings({{"output", "/music"}});

    ASSERT_FALSE(saved.ok());
    EXPECT_FALSE(saved.error().empty());
    EXPECT_EQ(read_bytes(blocker), "in the way");
}

TEST_F(Settings, FailedSaveLeavesPreviousFileWhole)
{
    const json previous = {{"output", "/previous"}};
    const struct {
        const char* label;
        json settings;
        // In bytes; the 4096-letter value cannot fit in 64, so the write has to break off partway.
        std::optional<std::uint64_t> size_limit;
    } cases[] = {
        {"disk full", {{"output", std::string(4096, 'x')}}, 64},
        {"text not UTF-8", {{"output", "\xff"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.size_limit && !FileSizeLimit::available())
            continue;  // Windows cannot cap a process's file sizes
        ASSERT_TRUE(save_settings(previous).ok());

        Status saved;
        {
            // The inner block ends the limit before the checks, which read files and may print. It
            // stays empty for the UTF-8 case, which must fail because of its text alone.
            std::optional<FileSizeLimit> limit;
            if (c.size_limit)
                limit.emplace(*c.size_limit);
            saved = save_settings(c.settings);
        }

        EXPECT_FALSE(saved.ok());
        EXPECT_EQ(load_settings(), previous);
        EXPECT_EQ(files_in(settings_file().parent_path()),
                  std::vector<std::filesystem::path>{"suno-generator.json"});
    }
}

}  // namespace
}  // namespace morvesk::state
