/*
 * Checks the simulator's audio from the client's side: tasks are created over HTTP, the addresses
 * in their records are downloaded, and the bodies are compared with what the simulator object
 * reports for the same path. One test also decodes the downloads with LAME, so it judges the sound
 * and not just the headers. The blob test skips the tasks and works on addresses handed out by
 * add_blob. The task tests rely on a task duration of zero, which lets a single record request
 * right after creation list the audio.
 */
#include "sim_client.h"
#include "simulator/simulator.h"

#include <gtest/gtest.h>
#include <lame/lame.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

namespace morvesk::sim::test {
namespace {

using namespace std::chrono_literals;

// One second of audio is what the decoded length is measured against later: 22050 samples at 22050
// Hz.
Options quick(int versions = 2) {
    Options options;
    options.task_duration = 0ms;
    options.versions = versions;
    options.audio_seconds = 1.0;
    return options;
}

struct Decoded {
    std::size_t samples = 0;
    int sample_rate = 0;
    int channels = 0;
    int peak = 0;
    int errors = 0;
};

// Runs the bytes through LAME's own decoder.
Decoded decode(const std::string& mp3) {
    struct HipClose {
        void operator()(hip_global_flags* hip) const { hip_decode_exit(hip); }
    };
    std::unique_ptr<hip_global_flags, HipClose> hip(hip_decode_init());
    Decoded result;
    // An MPEG Layer III frame holds at most 1152 samples per channel, and the decoder hands out
    // one frame per call, so neither buffer can overflow.
    std::vector<short> left(1152), right(1152);
    std::vector<unsigned char> input(mp3.begin(), mp3.end());
    mp3data_struct header{};
    // Books one decoder call. A negative result is an error, zero means more input is needed, and
    // a positive one is the samples written per channel. The answer is true only for a frame, so
    // the draining loop ends on zero and on an error alike.
    auto take = [&](int produced) {
        if (produced < 0) ++result.errors;
        // The peak is an int because the magnitude of -32768 is 32768, one more than a short can
        // hold.
        for (int i = 0; i < produced; ++i) result.peak = std::max(result.peak, std::abs(static_cast<int>(left[i])));
        result.samples += static_cast<std::size_t>(std::max(produced, 0));
        return produced > 0;
    };
    // Fed in pieces as a player would, draining every frame each piece completes.
    for (std::size_t at = 0; at < input.size(); at += 1024) {
        // The last piece is shorter: 2500 bytes go in as 1024, 1024 and 452.
        const std::size_t piece = std::min<std::size_t>(1024, input.size() - at);
        take(hip_decode1_headers(hip.get(), input.data() + at, piece, left.data(), right.data(), &header));
        // A call without input asks for the next frame from bytes the decoder already holds.
        while (take(hip_decode1_headers(hip.get(), nullptr, 0, left.data(), right.data(), &header))) {
        }
    }
    // Without a parsed header the rate and channel count stay 0, so the caller's comparisons fail.
    if (header.header_parsed) {
        result.sample_rate = header.samplerate;
        result.channels = header.stereo;
    }
    return result;
}

// The finished task's audio, downloaded.
std::vector<std::string> download_all(Api& api, const std::string& id) {
    std::vector<std::string> bodies;
    for (const auto& url : audio_urls(api.record(id))) {
        auto res = fetch(url);
        // A failed download is left out, not reported, so callers must check how many bodies came
        // back.
        if (res && res->status == 200) bodies.push_back(res->body);
    }
    return bodies;
}

TEST(SimulatorAudio, ServesPlayableMp3) {
    Simulator sim(quick());
    Api api(sim.base_url(), "demo-key");
    const auto bodies = download_all(api, api.new_task());
    ASSERT_EQ(bodies.size(), 2u);
    for (const auto& mp3 : bodies) {
        ASSERT_GE(mp3.size(), 4u);
        // A frame starts with eleven set bits: 0xff, then the top three bits of the next byte. For
        // example 0xf3 & 0xe0 is 0xe0 and passes. The casts matter because a signed char would
        // hold 0xff as -1.
        const bool frame_sync = static_cast<unsigned char>(mp3[0]) == 0xff && (static_cast<unsigned char>(mp3[1]) & 0xe0) == 0xe0;
        EXPECT_TRUE(frame_sync || mp3.starts_with("ID3"));
        const auto decoded = decode(mp3);
        EXPECT_EQ(decoded.sample_rate, 22050);
        EXPECT_EQ(decoded.channels, 1);
        EXPECT_EQ(decoded.errors, 0);
        // At least the asked length, and not silence.
        EXPECT_GE(decoded.samples, 22050u);
        EXPECT_GT(decoded.peak, 1000);
    }
}

TEST(SimulatorAudio, EverySongSoundsDifferentAndStaysTheSame) {
    Simulator sim(quick(3));
    Api api(sim.base_url(), "demo-key");
    std::set<std::string> distinct;
    std::vector<std::string> ids;
    std::size_t songs = 0;
    for (int task = 0; task < 4; ++task) {
        const std::string id = api.new_task();
        ids.push_back(id);
        const auto first = download_all(api, id);
        ASSERT_EQ(first.size(), 3u);
        EXPECT_EQ(download_all(api, id), first);
        for (int version = 1; version <= 3; ++version) {
            // Addresses count versions from 1 and the vector from 0, so "/3.mp3" is compared with
            // first[2].
            EXPECT_EQ(sim.audio_bytes("/audio/" + id + "/" + std::to_string(version) + ".mp3"), first[version - 1]);
        }
        distinct.insert(first.begin(), first.end());
        songs += first.size();
    }
    // Four tasks of three versions make 12 songs; two equal files would leave the set smaller than
    // that.
    EXPECT_EQ(distinct.size(), songs);

    // Another simulator with the same options hands out the same tasks and tunes.
    Simulator twin(quick(3));
    Api twin_api(twin.base_url(), "demo-key");
    const std::string twin_id = twin_api.new_task();
    // Ids are compared by order of creation: the twin's first task against the first one made
    // above.
    EXPECT_EQ(twin_id, ids[0]);
    EXPECT_EQ(download_all(twin_api, twin_id), download_all(api, ids[0]));
}

TEST(SimulatorAudio, ListsWhatWasServedInFull) {
    Simulator sim(quick());
    Api api(sim.base_url(), "demo-key");
    const std::string id = api.new_task();
    // Creating a task is not enough to be listed; the entry appears after the download below.
    EXPECT_TRUE(sim.served_audio().empty());
    const auto url = audio_urls(api.record(id)).at(0);
    auto res = fetch(url);
    ASSERT_TRUE(res);
    const auto served = sim.served_audio();
    ASSERT_EQ(served.size(), 1u);
    EXPECT_EQ(served.begin()->first, split_url(url).second);
    EXPECT_EQ(served.begin()->second, res->body);
}

TEST(SimulatorAudio, UnknownAddressesAre404) {
    Simulator sim(quick());
    Api api(sim.base_url(), "demo-key");
    const std::string id = api.new_task();
    const std::string task = "/audio/" + id;
    // With two versions the valid numbers are 1 and 2, so 0 and 3 lie just outside. The blob path
    // is refused because no blob has been registered here.
    const std::vector<std::string> paths{task + "/0.mp3", task + "/3.mp3", task + "/1.mp3x", task + "/x.mp3",
                                         "/audio/nope/1.mp3", "/audio/blob/0.bin", task};
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        auto res = httplib::Client(sim.base_url()).Get(path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404);
        EXPECT_EQ(sim.audio_bytes(path), std::nullopt);
    }
}

TEST(SimulatorBlob, StreamsTheRegisteredSizeOfDeterministicBytes) {
    Simulator sim(quick());
    // The odd total, 3145733, is no multiple of a power of two, so transfer in such chunks ends
    // with a partial one.
    const std::size_t size = 3 * 1024 * 1024 + 5;
    const auto url = sim.add_blob(size);
    const auto path = split_url(url).second;
    EXPECT_EQ(path, "/audio/blob/0.bin");
    auto res = fetch(url);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    ASSERT_EQ(res->body.size(), size);
    EXPECT_EQ(sim.audio_bytes(path), res->body);
    EXPECT_EQ(sim.served_audio().at(path), res->body);
    // Not a short repeating pattern, so a misplaced chunk shows.
    EXPECT_NE(res->body.substr(0, 65536), res->body.substr(65536, 65536));
    EXPECT_NE(res->body.substr(0, 8), res->body.substr(8, 8));

    // The same size on purpose: the bytes must differ between blobs even when their lengths do
    // not.
    const auto other = split_url(sim.add_blob(size)).second;
    EXPECT_NE(sim.audio_bytes(other), res->body);
    // Blobs are numbered from 0 in the order they are added, so the third gets 2. An empty one is
    // still found and answers 200.
    EXPECT_EQ(sim.add_blob(0), sim.base_url() + "/audio/blob/2.bin");
    auto empty = fetch(sim.base_url() + "/audio/blob/2.bin");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 200);
    EXPECT_TRUE(empty->body.empty());
}

}  // namespace
}  // namespace morvesk::sim::test
