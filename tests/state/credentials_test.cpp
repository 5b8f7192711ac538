/*
 * Exercises the API key against a working credential store and against one that is missing, locked
 * or stalled. MORVESK_TEST_STORE says which kind the process has, and each fixture skips its tests
 * when it does not match, so one run covers only one group. Besides the returned keys, the tests
 * search the files on disk for plaintext copies.
 */
#include "state/credentials.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "isolated_folders.h"
#include "store_access.h"
#include "state/settings.h"

namespace morvesk::state {
namespace {

using nlohmann::json;
using test::forget_stored_key;
using test::IsolatedFolders;
using test::read_bytes;
using test::write_bytes;

using Paths = std::vector<std::filesystem::path>;

// Which store scripts/with-private-keyring (or the ctest entry) set up for this process.
std::string_view store_mode()
{
    // An unset variable becomes an empty mode, which matches neither fixture, so a plain run skips
    // these tests.
    const char* mode = std::getenv("MORVESK_TEST_STORE");
    return mode != nullptr ? mode : "";
}

// Searches raw bytes below the root. Files that cannot be opened are passed over, and an empty
// text matches every file that can be read.
Paths files_containing(const std::filesystem::path& root, const std::string& text)
{
    Paths found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        const auto bytes = read_bytes(entry.path());
        if (bytes && bytes->find(text) != std::string::npos)
            found.push_back(entry.path());
    }
    return found;
}

void write_legacy_settings(const std::string& key)
{
    write_bytes(settings_file(), json{{"api_key", key}, {"output", "/music"}}.dump(2));
}

class StoreAvailable : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp at once, so a process without the private keyring never
        // reaches the call that deletes the stored key.
        if (store_mode() != "unlocked")
            GTEST_SKIP() << "needs the private keyring of scripts/with-private-keyring";
        // Each test starts with an empty store.
        forget_stored_key();
    }

    IsolatedFolders folders;
};

TEST_F(StoreAvailable, SavedKeyComesBackAndReplacesThePreviousOne)
{
    EXPECT_EQ(load_api_key(), "");

    ASSERT_TRUE(save_api_key("first-key"));
    EXPECT_EQ(load_api_key(), "first-key");

    ASSERT_TRUE(save_api_key("second-key"));
    EXPECT_EQ(load_api_key(), "second-key");
}

TEST_F(StoreAvailable, StoredKeyWinsOverTheSettingsFile)
{
    write_legacy_settings("legacy-key");
    ASSERT_TRUE(save_api_key("stored-key"));

    EXPECT_EQ(load_api_key(), "stored-key");
}

TEST_F(StoreAvailable, LegacyKeyMovesIntoTheStoreAndOutOfEveryFile)
{
    const std::string key = "sk-legacy-5f2c91e7d4b8";
    write_legacy_settings(key);
    // SetUp emptied the store, so this key can only have come from the settings file.
    ASSERT_EQ(load_api_key(), key);

    // What the window does at the next start.
    ASSERT_TRUE(save_api_key(key));
    // The new settings have no api_key, and saving them drops the plaintext copy. The key goes
    // into the store first, so a failed store write stops the test while the file still has it.
    ASSERT_TRUE(save_settings({{"output", "/music"}}).ok());

    EXPECT_EQ(load_settings(), json({{"output", "/music"}}));
    EXPECT_EQ(load_api_key(), key);
    EXPECT_EQ(files_containing(folders.root(), key), Paths{});

    // The store's own files hold the key only encrypted (the keyring's with the session
    // password).
    if (const auto store = test::store_folder()) {
        // The empty text proves there are readable files here; without it the next check would
        // also pass on an empty folder.
        ASSERT_FALSE(files_containing(*store, "").empty());
        EXPECT_EQ(files_containing(*store, key), Paths{});
    }
}

class StoreUnusable : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto mode = store_mode();
        if (mode != "absent" && mode != "locked" && mode != "stalled")
            GTEST_SKIP() << "needs a missing, locked or stalled store (see tests/state/CMakeLists.txt)";
    }

    IsolatedFolders folders;
};

TEST_F(StoreUnusable, SaveFailsAndLoadFallsBackToTheSettingsFile)
{
    const std::string key = "sk-session-only-8a1f37c2";

    EXPECT_FALSE(save_api_key(key));
    // A key that could not be stored must not come back from a later load.
    EXPECT_EQ(load_api_key(), "");

    write_legacy_settings("legacy-key");
    EXPECT_EQ(load_api_key(), "legacy-key");

    // No plaintext copy anywhere the process could write.
    EXPECT_EQ(files_containing(folders.root(), key), Paths{});
}

}  // namespace
}  // namespace morvesk::state
