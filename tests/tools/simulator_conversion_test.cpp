/*
 * Checks over HTTP how the simulator converts finished songs to WAV and to separate stems. Each
 * test starts a simulator with options from conversions, makes a song task, requests conversions
 * with convert and follows them with conversion_record. Progress is counted in polls rather than
 * time, so the number and order of the calls are part of what is tested. The ids returned by
 * earlier requests feed the later ones.
 */
#include "sim_client.h"
#include "simulator/simulator.h"

#include <gtest/gtest.h>

#include <string>

namespace morvesk::sim::test {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

constexpr const char* WAV = "/api/v1/wav/generate";
constexpr const char* STEMS = "/api/v1/vocal-removal/generate";

// Both lists hold positions in the order of conversion requests, counted from 0 with WAV and stems
// together.
Options conversions(std::vector<std::size_t> failed = {}, std::vector<std::size_t> endless = {}) {
    Options options;
    options.api_key = "k-123";
    options.task_duration = 0ms;
    // Two versions give each task the audio ids ending in "-1" and "-2" that the tests ask for.
    options.versions = 2;
    options.audio_seconds = 0.5;
    options.conversion_polls = 2;
    options.failed_conversions = std::move(failed);
    options.endless_conversions = std::move(endless);
    return options;
}

json convert(Api& api, const char* path, const std::string& task, const std::string& audio) {
    json body{{"taskId", task}, {"audioId", audio}, {"callBackUrl", "https://example.com/cb"}};
    // Only the stems request carries a type; separate_vocal is the kind that yields a vocal and an
    // instrumental file.
    if (std::string(path) == STEMS) body["type"] = "separate_vocal";
    const auto res = api.client().Post(path, bearer("k-123"), body.dump(), "application/json");
    return res ? parse(res->body) : json();
}

json conversion_record(Api& api, const char* path, const std::string& id) {
    // Swaps the 8 letters of "generate" in the path: /api/v1/wav/generate is followed at
    // /api/v1/wav/record-info. A path without that word would make replace throw.
    const std::string info = std::string(path).replace(std::string(path).find("generate"), 8, "record-info");
    const auto res = api.client().Get(info + "?taskId=" + id, bearer("k-123"));
    return res ? parse(res->body) : json();
}

// PENDING for the polls asked, then SUCCESS with files that are served; a second WAV of
// the same audio is a 409 naming the first; every conversion request is counted.
TEST(SimulatorConversions, PendingThenSuccessWithServedFiles) {
    Simulator sim(conversions());
    Api api(sim.base_url(), "k-123");
    const std::string task = api.new_task();
    ASSERT_FALSE(task.empty());

    const json wav = convert(api, WAV, task, task + "-1");
    ASSERT_EQ(wav["code"], 200) << wav.dump();
    const std::string wav_id = wav["data"]["taskId"];
    const json stems = convert(api, STEMS, task, task + "-1");
    ASSERT_EQ(stems["code"], 200) << stems.dump();
    const std::string stems_id = stems["data"]["taskId"];

    // Matches conversion_polls = 2: polls one and two are PENDING, and the third, below, must be
    // SUCCESS.
    for (int poll = 0; poll < 2; ++poll) {
        EXPECT_EQ(conversion_record(api, WAV, wav_id)["data"]["successFlag"], "PENDING");
    }
    const json done = conversion_record(api, WAV, wav_id);
    ASSERT_EQ(done["data"]["successFlag"], "SUCCESS") << done.dump();
    const std::string wav_url = done["data"]["response"]["audioWavUrl"];
    const auto wav_file = fetch(wav_url);
    ASSERT_TRUE(wav_file);
    EXPECT_EQ(wav_file->body.substr(0, 4), "RIFF");
    EXPECT_EQ(sim.file_bytes(wav_url), wav_file->body);

    // These two polls use up the pending answers of the stems conversion, so their results are
    // ignored.
    conversion_record(api, STEMS, stems_id);
    conversion_record(api, STEMS, stems_id);
    const json separated = conversion_record(api, STEMS, stems_id);
    ASSERT_EQ(separated["data"]["successFlag"], "SUCCESS") << separated.dump();
    const auto vocal = fetch(separated["data"]["response"]["vocalUrl"]);
    const auto instrumental = fetch(separated["data"]["response"]["instrumentalUrl"]);
    ASSERT_TRUE(vocal && instrumental);
    EXPECT_EQ(vocal->status, 200);
    EXPECT_NE(vocal->body, instrumental->body);
    EXPECT_TRUE(separated["data"]["response"]["drumsUrl"].is_null());
    EXPECT_EQ(conversion_record(api, WAV, stems_id)["code"], 404) << "each kind has its own record-info";

    const json again = convert(api, WAV, task, task + "-1");
    EXPECT_EQ(again["code"], 409);
    EXPECT_EQ(again["data"]["taskId"], wav_id);
    EXPECT_EQ(convert(api, WAV, task, task + "-2")["code"], 200) << "another version is another audio";
    EXPECT_EQ(convert(api, WAV, task, "unknown")["code"], 404);

    // Refused requests count as well: WAV was asked for four times (200, 409, 200 and 404) and
    // stems once, which makes five. The record-info polls are not included.
    EXPECT_EQ(sim.conversion_requests(), 5u);
    EXPECT_EQ(sim.conversion_requests(WAV), 4u);
    EXPECT_EQ(sim.conversion_requests(STEMS), 1u);
}

TEST(SimulatorConversions, SeededFailuresAndOneThatNeverEnds) {
    // Requests 0 and 1, the first WAV and the stems, are to fail, and request 2, the WAV of the
    // second version, is to stay pending. Reordering the three convert calls below would change
    // which one fails.
    Simulator sim(conversions({0, 1}, {2}));
    Api api(sim.base_url(), "k-123");
    const std::string task = api.new_task();
    const std::string wav = convert(api, WAV, task, task + "-1")["data"]["taskId"];
    const std::string stems = convert(api, STEMS, task, task + "-1")["data"]["taskId"];
    const std::string endless = convert(api, WAV, task, task + "-2")["data"]["taskId"];
    json wav_record, stems_record, endless_record;
    // Five polls go well past the two after which a normal conversion ends, so a record still
    // PENDING at the end is not merely slow. Only the last record of each is checked.
    for (int poll = 0; poll < 5; ++poll) {
        wav_record = conversion_record(api, WAV, wav);
        stems_record = conversion_record(api, STEMS, stems);
        endless_record = conversion_record(api, WAV, endless);
    }
    EXPECT_EQ(wav_record["data"]["successFlag"], "GENERATE_WAV_FAILED");
    EXPECT_TRUE(wav_record["data"]["errorMessage"].is_string());
    // A failed stems conversion has its own flag, different from the WAV one, so a client has to
    // know both.
    EXPECT_EQ(stems_record["data"]["successFlag"], "GENERATE_AUDIO_FAILED");
    EXPECT_EQ(endless_record["data"]["successFlag"], "PENDING");
}

}  // namespace
}  // namespace morvesk::sim::test
