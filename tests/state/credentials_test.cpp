#include "state/credentials.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <QEventLoop>
#include <gtest/gtest.h>
#include <qt6keychain/keychain.h>

#include "isolated_folders.h"
#include "state/settings.h"

namespace morvesk::state {
namespace {

using nlohmann::json;
using test::IsolatedFolders;
using test::read_bytes;
using test::write_bytes;

using Paths = std::vector<std::filesystem::path>;

// Which store scripts/with-private-keyring (or the ctest entry) set up for this process.
std::string_view store_mode()
{
    const char* mode = std::getenv("MORVESK_TEST_STORE");
    return mode != nullptr ? mode : "";
}

QString qt_text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The program never deletes its entry; tests do, so each starts with an empty store.
void forget_stored_key()
{
    QKeychain::DeletePasswordJob job(qt_text(CREDENTIAL_SERVICE));
    job.setAutoDelete(false);
    job.setKey(qt_text(API_KEY_ENTRY));
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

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
        if (store_mode() != "unlocked")
            GTEST_SKIP() << "needs the private keyring of scripts/with-private-keyring";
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
    ASSERT_EQ(load_api_key(), key);

    // What the window does at the next start.
    ASSERT_TRUE(save_api_key(key));
    ASSERT_EQ(save_settings({{"output", "/music"}}), std::nullopt);

    EXPECT_EQ(load_settings(), json({{"output", "/music"}}));
    EXPECT_EQ(load_api_key(), key);
    EXPECT_EQ(files_containing(folders.root(), key), Paths{});

    // The keyring's own file holds the key, encrypted with the session password.
    const std::filesystem::path keyrings = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "keyrings";
    ASSERT_TRUE(std::filesystem::exists(keyrings / "login.keyring"));
    EXPECT_EQ(files_containing(keyrings, key), Paths{});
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
    EXPECT_EQ(load_api_key(), "");

    write_legacy_settings("legacy-key");
    EXPECT_EQ(load_api_key(), "legacy-key");

    // No plaintext copy anywhere the process could write.
    EXPECT_EQ(files_containing(folders.root(), key), Paths{});
}

}  // namespace
}  // namespace morvesk::state
