// A version asks the service for what it needs in one order, once its audio came whole,
// and for nothing more when it did not.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/run/song_save.h"
#include "engine_test_support.h"
#include "simulator/simulator.h"
#include "support/temp_dir.h"

namespace morvesk {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The version's own exchanges, in the order they were made.
Lines version_exchanges(const sim::Simulator& simulator)
{
    Lines kinds;
    for (const sim::Request& request : simulator.requests()) {
        // Requests that match none of these prefixes are dropped, so creating the song and asking
        // for its status do not disturb the expected order.
        if (request.target.starts_with("/audio/")) {
            kinds.push_back("audio");
        } else if (request.target.starts_with("/api/v1/generate/get-timestamped-lyrics")) {
            kinds.push_back("lyrics");
        } else if (request.target.starts_with("/image/")) {
            kinds.push_back("cover");
        }
    }
    return kinds;
}

TEST(VersionSave, AsksForTheLyricsThenTheCoverOnceTheAudioCameWhole)
{
    const struct {
        const char* name;
        // Answers to play in place of the simulator's own audio. An empty list lets the real audio
        // through, which is the case that goes on to lyrics and cover.
        std::vector<sim::Canned> audio;
        Lines exchanges;
        int saved;
    } cases[] = {
        {"audio whole", {}, {"audio", "lyrics", "cover"}, 1},
        {"audio refused", {{404, "text/html", "<html>Not Found</html>"}}, {"audio"}, 0},
        {"no audio in the answer", {{200, "text/html", "<html>Mantenimiento</html>"}}, {"audio"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Options options;
        options.api_key = test::API_KEY;
        options.versions = 1;
        // The test asks for the status just once before saving, so the task must not need time to
        // finish.
        options.task_duration = std::chrono::milliseconds(0);
        options.audio_seconds = 0.5;
        sim::Simulator simulator(options);
        for (const sim::Canned& answer : c.audio) {
            simulator.script("audio", answer);
        }
        test::TempDir output;
        test::Recorder recorder;
        const LogSink log = recorder.log_sink();
        const Timings timings = test::fast_timings();
        const StopFlag stop;
        const RunObserver::NetworkWait no_wait;
        SunoClient client(test::API_KEY, log, simulator.base_url(), timings);
        const auto task = client.create_song("Luna de Papel", "cumbia");
        // Stops the case here on failure, because the calls below dereference the task and then
        // the record.
        ASSERT_TRUE(task.ok());
        const StatusAnswer record = client.status(*task);
        ASSERT_TRUE(record.ok());

        const SaveResult saved = save_song({client, nullptr, log, stop, timings, no_wait},
                                           {{*task, "Luna de Papel", "cumbia", output.path()}, {}}, *record);

        EXPECT_EQ(saved.saved_now(), c.saved) << testing::PrintToString(recorder.lines);
        // Comparing whole lists checks order, count and absence together: {"audio"} fails if the
        // audio is asked for twice or if lyrics or cover follow a refused download.
        EXPECT_EQ(version_exchanges(simulator), c.exchanges);
    }
}

}  // namespace
}  // namespace morvesk
