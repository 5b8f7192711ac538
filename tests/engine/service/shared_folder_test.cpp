#include <filesystem>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/service/suno_client.h"
#include "engine_test_support.h"
#include "simulator/simulator.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace morvesk {
namespace {

namespace fs = std::filesystem;

// Two runs (the window and the command line, say) saving songs of one title into one
// folder at the same moment.
TEST(SharedFolder, DownloadsRacingForOneNameSaveBothSongsWhole)
{
    sim::Options options;
    options.api_key = test::API_KEY;
    sim::Simulator simulator(options);
    test::TempDir folder;
    const fs::path wanted = folder.path() / u8"Fuego Neón.mp3";
    const std::string urls[] = {simulator.add_blob(2'000'000), simulator.add_blob(1'500'000)};

    // Both downloads start together. Not std::latch: MinGW's libstdc++ can miss its
    // wake-up, which hung this test under Wine now and then.
    std::mutex start_mutex;
    std::condition_variable started;
    int waiting = 2;
    const auto start_together = [&] {
        std::unique_lock lock(start_mutex);
        if (--waiting == 0) {
            started.notify_all();
        } else {
            started.wait(lock, [&] { return waiting == 0; });
        }
    };
    bool saved[2] = {};
    std::vector<std::thread> runs;
    for (int run = 0; run < 2; ++run) {
        runs.emplace_back([&, run] {
            SunoClient client(test::API_KEY, {}, simulator.base_url(), test::fast_timings());
            start_together();
            saved[run] = static_cast<bool>(client.download(urls[run], wanted));
        });
    }
    for (std::thread& run : runs) {
        run.join();
    }

    EXPECT_TRUE(saved[0]);
    EXPECT_TRUE(saved[1]);
    std::map<std::string, std::size_t> files;  // bytes → how many files hold them
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        ++files[test::read_file(entry.path())];
    }
    std::map<std::string, std::size_t> expected;
    for (const std::string& url : urls) {
        ++expected[simulator.audio_bytes(url.substr(url.find("/audio/"))).value()];
    }
    EXPECT_TRUE(files == expected) << "a song was lost, mixed with the other or left as a part file";
    EXPECT_TRUE(fs::exists(wanted));
    EXPECT_TRUE(fs::exists(folder.path() / u8"Fuego Neón (2).mp3"));
}

}  // namespace
}  // namespace morvesk
