/*
 * Runs the generator twice into one folder and checks the playlist it leaves against the saved
 * files and the catalogue. The catalogue is read into a map from file path to row, the playlist is
 * cut into lines, and each pair of lines, details then path, is compared with the row of that
 * path.
 */
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/run/generator.h"
#include "engine_test_support.h"
#include "simulator/simulator.h"
#include "support/files.h"
#include "support/saved_songs.h"
#include "support/temp_dir.h"

namespace morvesk {
namespace {

using namespace std::chrono_literals;

// Two runs into one folder: one playlist, its header once, an entry for every saved file
// with the title, version and length the catalogue gives it.
TEST(PlaylistRun, TwoRunsIntoOneFolderListEverySavedFileOnce)
{
    sim::Options options;
    options.api_key = test::API_KEY;
    options.versions = 2;
    options.task_duration = 0ms;
    options.audio_seconds = 0.5;
    sim::Simulator simulator(options);
    test::TempDir output;
    test::Recorder recorder;
    const Timings timings = test::fast_timings();
    // Each pass builds a new generator, so only the folder carries over: 2 runs of 2 songs with 2
    // versions make 8 files.
    for (int run = 0; run < 2; ++run) {
        StopFlag stop;
        Generator(SunoClient(test::API_KEY, recorder.log_sink(), simulator.base_url(), timings), output.path(), 2, 2,
                  recorder.log_sink(), {}, stop, timings)
            .run();
    }
    simulator.stop();

    const std::string text = test::read_file(output.path() / "canciones.m3u8");
    ASSERT_TRUE(text.starts_with("#EXTM3U\r\n")) << text;
    EXPECT_EQ(text.find("#EXTM3U", 1), std::string::npos);
    EXPECT_EQ(test::saved_files(output.path()).size(), 8u);
    EXPECT_EQ(test::playlist_files(output.path()), test::saved_files(output.path()));

    std::map<std::string, std::vector<std::string>> catalogued;  // file -> its row
    for (const auto& row : test::catalogue_rows(output.path())) {
        catalogued[test::generic_text(path_from_utf8(row.at(3)))] = row;
    }
    std::vector<std::string> lines;
    // Starts past the nine bytes of the header and steps over each line end; a last line without
    // one fails here.
    for (std::size_t at = std::string("#EXTM3U\r\n").size(); at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "an entry not ended";
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    // Two lines for each of the 8 files. Asserted, because the loop below reads entry + 1.
    ASSERT_EQ(lines.size(), 16u);
    for (std::size_t entry = 0; entry < lines.size(); entry += 2) {
        const std::string& path = lines[entry + 1];
        SCOPED_TRACE(path);
        // Checked before the lookup, as operator[] on a map would add an empty row for an unknown
        // path.
        ASSERT_TRUE(catalogued.contains(path));
        const std::vector<std::string>& row = catalogued[path];
        std::string duration = row.at(4);
        // The catalogue writes a decimal comma, where std::stod would stop in the default locale.
        // With the point, 0.52 rounds to 1 in the entry.
        duration[duration.find(',')] = '.';
        EXPECT_EQ(lines[entry], "#EXTINF:" + std::to_string(std::llround(std::stod(duration))) + "," + row.at(1) +
                                    " – versión " + row.at(2));
        EXPECT_TRUE(path.starts_with("Version_" + row.at(2) + "/"));
    }
}

}  // namespace
}  // namespace morvesk
