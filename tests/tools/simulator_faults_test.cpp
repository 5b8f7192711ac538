/*
 * Runs the simulator inside the test process and checks over HTTP what a client gets when faults
 * are on. Most tests take their options from always(), create a task, carry the id from the
 * creation answer into the record, lyrics or audio request, and compare the outcome with the form
 * that fault should have. The remaining tests cover how rate and seed pick faults, and outages
 * switched on while the simulator runs. Options are settled before a simulator is constructed, and
 * simulators are local to a test or a loop pass, so credits and request counts start fresh.
 */
#include "sim_client.h"
#include "simulator/simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <thread>

namespace morvesk::sim::test {
namespace {

using namespace std::chrono_literals;

// A rate of 1.0 with a single listed fault leaves nothing to chance. The zero task duration lets a
// test read a finished record right after creating the task, and one second of audio keeps
// downloads small. The options are returned by value, so a test can change its own copy before
// building the simulator.
Options always(Fault fault) {
    Options options;
    options.task_duration = 0ms;
    options.audio_seconds = 1.0;
    options.fault_rate = 1.0;
    options.faults = {fault};
    return options;
}

// Faults that replace the answer to a creation or status request.
TEST(SimulatorFaults, RefusalsOnBothApiRoutes) {
    struct Case {
        Fault fault;
        // Runs on the creation answer and on the status answer alike, so it may rely only on what
        // both routes share.
        std::function<void(const httplib::Response&)> check;
    };
    const Case cases[] = {
        {Fault::ServerErrorHtml,
         [](const httplib::Response& res) {
             // The exact 5xx code may vary between rounds, so a range is checked. The body has to
             // be a page that fails to parse as JSON.
             EXPECT_GE(res.status, 500);
             EXPECT_LT(res.status, 600);
             EXPECT_TRUE(res.get_header_value("Content-Type").starts_with("text/html"));
             EXPECT_NE(res.body.find("<html>"), std::string::npos);
             EXPECT_TRUE(parse(res.body).is_discarded());
         }},
        {Fault::Unauthorized,
         [](const httplib::Response& res) {
             // The refusal is told twice, as the HTTP status and as the code inside the JSON body,
             // and the two must agree.
             EXPECT_EQ(res.status, 401);
             EXPECT_EQ(parse(res.body)["code"], 401);
         }},
        {Fault::TooManyRequests,
         [](const httplib::Response& res) {
             EXPECT_EQ(res.status, 429);
             EXPECT_EQ(parse(res.body)["code"], 429);
         }},
        {Fault::NotJson,
         [](const httplib::Response& res) {
             // The status claims success here, so only parsing the body reveals the fault.
             EXPECT_EQ(res.status, 200);
             EXPECT_TRUE(parse(res.body).is_discarded()) << res.body;
         }},
        {Fault::NotObject,
         [](const httplib::Response& res) {
             EXPECT_EQ(res.status, 200);
             // Parsing succeeds but yields something like a list or a bare value, on which a
             // lookup by member name would throw.
             const auto body = parse(res.body);
             EXPECT_FALSE(body.is_discarded()) << res.body;
             EXPECT_FALSE(body.is_object()) << res.body;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(fault_name(c.fault)));
        Simulator sim(always(c.fault));
        Api api(sim.base_url(), "demo-key");
        // Several rounds, so every variant the dice can pick is likely seen.
        for (int round = 0; round < 6; ++round) {
            auto created = api.create();
            // A transport failure leaves the result empty, and dereferencing it would be
            // undefined, so the test stops here first.
            ASSERT_TRUE(created);
            c.check(*created);
            // This id belongs to no task made here. The fault replaces the answer, so that makes
            // no difference.
            auto status = api.status("any");
            ASSERT_TRUE(status);
            c.check(*status);
        }
    }
}

// These faults keep the HTTP exchange healthy and damage only the contents: each creation must
// answer 200, and the check then judges the creation answer together with the record read for its
// id.
TEST(SimulatorFaults, TaskShapes) {
    // Which ending a round gets is not fixed, so the check asks only for membership in this set.
    const std::set<std::string> endings{"CONTENT_FILTER", "SENSITIVE_WORD_ERROR", "GENERATE_AUDIO_FAILED",
                                        "CREATE_TASK_FAILED", "CALLBACK_EXCEPTION", "ERROR", "FAILED", "BLOCKED"};
    struct Case {
        Fault fault;
        std::function<void(const nlohmann::json& created, const nlohmann::json& record)> check;
    };
    const Case cases[] = {
        {Fault::TerminalStatus,
         [&](const nlohmann::json&, const nlohmann::json& record) {
             EXPECT_TRUE(endings.contains(record["data"]["status"].get<std::string>())) << record;
             EXPECT_TRUE(audio_urls(record).empty());
         }},
        {Fault::LowerCaseStatus,
         [](const nlohmann::json&, const nlohmann::json& record) {
             // The task did succeed and carries both clips. Only a comparison that ignores case
             // recognises it.
             EXPECT_EQ(record["data"]["status"], "success");
             EXPECT_EQ(audio_urls(record).size(), 2u);
         }},
        {Fault::NumericTaskId,
         [](const nlohmann::json& created, const nlohmann::json& record) {
             // The creation answer holds the id either at the top or under data. The object is
             // const, where operator[] must not be given an absent key, so contains() picks the
             // branch first.
             const auto& id = created.contains("taskId") ? created["taskId"] : created["data"]["taskId"];
             EXPECT_TRUE(id.is_number_integer()) << created;
             EXPECT_EQ(record["data"]["status"], "SUCCESS");
         }},
        {Fault::DuplicateEntries,
         [](const nlohmann::json&, const nlohmann::json& record) {
             // The list mixes version objects with strings and numbers, so a reader has to check
             // the type of an entry before looking up its members.
             const auto& entries = record["data"]["response"]["sunoData"];
             EXPECT_GT(entries.size(), 2u);
             EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.is_string(); }));
             EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.is_number(); }));
             const auto urls = audio_urls(record);
             std::set<std::string> distinct(urls.begin(), urls.end());
             distinct.erase("");
             EXPECT_EQ(distinct.size(), 2u);
             // Proves that an address really repeats: a, b, a gives 3 addresses against 2 distinct
             // ones, while a plain a, b would give 2 against 2 and fail.
             EXPECT_GT(urls.size(), distinct.size());
         }},
        {Fault::CallbackException,
         [](const nlohmann::json&, const nlohmann::json& record) {
             // The status names a failure although both clips are present and usable.
             EXPECT_EQ(record["data"]["status"], "CALLBACK_EXCEPTION");
             EXPECT_EQ(audio_urls(record).size(), 2u);
         }},
        {Fault::NonHttpAudio,
         [](const nlohmann::json&, const nlohmann::json& record) {
             const auto urls = audio_urls(record);
             // The size comes first because an empty list would let the loop below pass without
             // checking anything. A failed ASSERT leaves only this lambda, so the later rounds
             // still run.
             ASSERT_EQ(urls.size(), 2u);
             for (const auto& url : urls) EXPECT_FALSE(url.starts_with("http")) << url;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(fault_name(c.fault)));
        Simulator sim(always(c.fault));
        Api api(sim.base_url(), "demo-key");
        for (int round = 0; round < 4; ++round) {
            auto res = api.create();
            ASSERT_TRUE(res);
            ASSERT_EQ(res->status, 200);
            const auto created = parse(res->body);
            c.check(created, api.record(task_id_of(created)));
        }
    }
}

// A successful version tells its clip, style, lyrics, cover, length, model and day; the
// cover is a PNG of its own.
TEST(SimulatorFaults, VersionDetailsAndTheirBadShapes) {
    // Keeps the quick timings of always() but sets the rate to zero, so the listed fault is not
    // drawn and the record shows the normal shape.
    Options plain = always(Fault::BadMetadata);
    plain.fault_rate = 0.0;
    Simulator sim(plain);
    Api api(sim.base_url(), "demo-key");
    const auto record = api.record(task_id_of(parse(api.create()->body)));
    const auto& entries = record["data"]["response"]["sunoData"];
    ASSERT_EQ(entries.size(), 2u);
    // Holds the picture bytes, not the addresses: two addresses serving the same picture would
    // collapse into one element and fail the count below.
    std::set<std::string> covers;
    for (const auto& entry : entries) {
        EXPECT_TRUE(entry["id"].is_string());
        EXPECT_TRUE(entry["tags"].is_string());
        EXPECT_NE(entry["prompt"].get<std::string>().find("[Chorus]"), std::string::npos);
        // The told length is independent of the audio itself, which these options limit to one
        // second.
        EXPECT_GT(entry["duration"].get<double>(), 60.0);
        EXPECT_TRUE(entry["modelName"].is_string());
        EXPECT_TRUE(entry["createTime"].get<std::string>().starts_with("20"));
        const auto cover = fetch(entry["imageUrl"].get<std::string>());
        ASSERT_TRUE(cover);
        // The hexadecimal escape ends before the P, which is no hexadecimal digit, so this
        // compares the first four bytes of the PNG signature.
        EXPECT_TRUE(cover->body.starts_with("\x89PNG"));
        covers.insert(cover->body);
    }
    EXPECT_EQ(covers.size(), 2u) << "each version has its own cover";

    // Task by task: members missing, null, of other types, absurd, then no objects at all.
    Simulator bad(always(Fault::BadMetadata));
    Api bad_api(bad.base_url(), "demo-key");
    // The simulator moves to the next shape with each new task, so this order must match its own:
    // tasks one to four are checked here and the fifth after the loop. An extra create() in
    // between would shift every later check. The last shape wants a prompt longer than 1,048,576
    // bytes.
    const std::function<void(const nlohmann::json&)> shapes[] = {
        [](const nlohmann::json& v) { EXPECT_FALSE(v.contains("prompt")) << v; },
        [](const nlohmann::json& v) { EXPECT_TRUE(v["prompt"].is_null()) << v; },
        [](const nlohmann::json& v) { EXPECT_TRUE(v["duration"].is_string()) << v; },
        [](const nlohmann::json& v) { EXPECT_GT(v["prompt"].get<std::string>().size(), 1u << 20); },
    };
    for (const auto& shape : shapes) {
        const auto got = bad_api.record(task_id_of(parse(bad_api.create()->body)));
        shape(got["data"]["response"]["sunoData"][0]);
    }
    const auto bare = bad_api.record(task_id_of(parse(bad_api.create()->body)));
    // The fifth task has no version list at all: the audio address sits at the top and under data,
    // and response is null.
    EXPECT_TRUE(bare["audioUrl"].is_string()) << bare;
    EXPECT_TRUE(bare["data"]["audioUrl"].is_string()) << bare;
    EXPECT_TRUE(bare["data"]["response"].is_null()) << bare;
}

TEST(SimulatorFaults, BadCovers) {
    Simulator sim(always(Fault::BadCover));
    Api api(sim.base_url(), "demo-key");
    const auto record = api.record(task_id_of(parse(api.create()->body)));
    const std::string url = record["data"]["response"]["sunoData"][0]["imageUrl"];
    const auto [origin, path] = split_url(url);
    std::set<std::string> kinds;
    // The same address is fetched again each round because the kind of bad cover changes by
    // request, not by task. The loop ends early once all three kinds were seen.
    for (int round = 0; round < 12 && kinds.size() < 3; ++round) {
        httplib::Client client(origin);
        client.set_read_timeout(5);
        std::size_t bytes = 0;
        std::string head;
        client.Get(path, [&](const char* data, std::size_t n) {
            // Six bytes are enough to recognise the opening html tag. A first chunk of 2 bytes is
            // topped up by the next one, so a split tag is still found.
            if (head.size() < 6) head.append(data, std::min<std::size_t>(n, 6));
            bytes += n;
            // Returning false makes the client abandon the transfer.
            return bytes < (12u << 20);  // an endless body is cut here
        });
        // Order and bounds separate the kinds: a page is known by its start, a finished oversized
        // cover is exactly 11 MiB, and an endless one is cut at 12 MiB or slightly above, as the
        // last chunk may overshoot.
        if (head.starts_with("<html>")) kinds.insert("html");
        else if (bytes == (11u << 20)) kinds.insert("too large");
        else if (bytes >= (12u << 20)) kinds.insert("endless");
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"endless", "html", "too large"}));
}

TEST(SimulatorFaults, TimedLyricsAnswers) {
    struct Case {
        Fault fault;
        int status;
        std::size_t words;  // 0: none, 1: some
        // Name of the member that holds a word's start time; not looked at when no words are
        // expected.
        const char* start_member;
    };
    const Case cases[] = {
        {Fault::NoTimedWords, 200, 0, ""},
        {Fault::LyricsServerError, 500, 0, ""},
        {Fault::SnakeCaseTimes, 200, 1, "start_s"},
        {Fault::StallLyrics, 200, 1, "startS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(fault_name(c.fault)));
        Options options = always(c.fault);
        options.stall = std::chrono::milliseconds(300);
        Simulator sim(options);
        Api api(sim.base_url(), "demo-key");
        const std::string id = task_id_of(parse(api.create()->body));
        api.record(id);
        // Taken before the request, so the measured time covers the whole wait. The steady clock
        // is unaffected by changes to the system time.
        const auto started = std::chrono::steady_clock::now();
        auto res = api.timed_lyrics(id, id + "-1");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        if (c.fault == Fault::StallLyrics) {
            // A stall only delays: the answer still arrives complete, with status 200 and its
            // words.
            EXPECT_GE(std::chrono::steady_clock::now() - started, options.stall);
        }
        const auto answer = parse(res->body);
        if (c.words == 0) {
            // The type is tested first because a member lookup on a non-object would throw. An
            // error page and an object without words both count as no words.
            EXPECT_TRUE(!answer.is_object() || answer["data"]["alignedWords"].empty());
            continue;
        }
        ASSERT_FALSE(answer["data"]["alignedWords"].empty());
        EXPECT_TRUE(answer["data"]["alignedWords"][0].contains(c.start_member));
    }
}

// Reads an audio address, counting the bytes that arrive even when the transfer fails.
struct Download {
    httplib::Error error = httplib::Error::Unknown;
    // Stays 0 when the transfer breaks off, because the client then hands back no response to read
    // a status from.
    int status = 0;
    std::string location;
    std::size_t bytes = 0;
};

// Counts in the content receiver while the body arrives, so a partial total survives a failed
// transfer. The client does not follow redirects by default, which is why a 302 and its Location
// stay visible to the caller.
Download download(const std::string& url, int read_timeout_seconds = 20) {
    const auto [origin, path] = split_url(url);
    httplib::Client client(origin);
    client.set_read_timeout(read_timeout_seconds);
    Download result;
    auto res = client.Get(path, [&](const char*, std::size_t size) {
        result.bytes += size;
        return true;
    });
    result.error = res.error();
    if (res) {
        result.status = res->status;
        result.location = res->get_header_value("Location");
    }
    return result;
}

TEST(SimulatorFaults, AudioDeliveries) {
    for (Fault fault : {Fault::Audio404, Fault::ResetMidBody, Fault::StallBody, Fault::RedirectOtherHost}) {
        SCOPED_TRACE(std::string(fault_name(fault)));
        auto options = always(fault);
        // Far longer than the read timeout and the shutdown limit below, so neither can be met by
        // simply waiting the stall out.
        options.stall = 2min;
        // Held in an optional so that the simulator can be destroyed at a chosen moment and that
        // step timed.
        std::optional<Simulator> sim(std::in_place, options);
        Api api(sim->base_url(), "demo-key");
        const std::string url = audio_urls(api.record(api.new_task())).at(0);
        const std::string path = split_url(url).second;
        // The true length comes from the simulator directly, since the faulty download cannot tell
        // it.
        const std::size_t size = sim->audio_bytes(path)->size();

        // One second is enough to give up on a stalled body; the other deliveries get the normal
        // limit.
        const auto got = download(url, fault == Fault::StallBody ? 1 : 20);
        switch (fault) {
        case Fault::Audio404:
            EXPECT_EQ(got.status, 404);
            break;
        case Fault::ResetMidBody:
        case Fault::StallBody:
            EXPECT_NE(got.error, httplib::Error::Success);
            // Some bytes but not all: the delivery must start and then break, not fail from the
            // outset.
            EXPECT_GT(got.bytes, 0u);
            EXPECT_LT(got.bytes, size);
            break;
        case Fault::RedirectOtherHost: {
            EXPECT_EQ(got.status, 302);
            EXPECT_EQ(got.location, sim->other_host_url() + path);
            EXPECT_NE(split_url(sim->other_host_url()).first, split_url(sim->base_url()).first);
            // The other host serves the file itself and never bounces it back.
            const auto moved = download(got.location);
            EXPECT_EQ(moved.status, 200);
            EXPECT_EQ(moved.bytes, size);
            const auto requests = sim->requests();
            // The last logged request is the follow-up download only because nothing else was
            // asked in between.
            EXPECT_EQ(requests.back().host, "127.0.0.2");
            EXPECT_EQ(requests.back().target, path);
            break;
        }
        default:
            break;
        }
        // Only a file delivered whole counts as served. In the redirect case that happened through
        // the other host, under the same path.
        EXPECT_EQ(sim->served_audio().contains(path), fault == Fault::RedirectOtherHost);

        // Even with a body stalled for minutes, shutting down returns at once.
        const auto before = std::chrono::steady_clock::now();
        sim.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - before, 60s);
    }
}

TEST(SimulatorFaults, RateDecidesHowOftenAndSeedWhich) {
    // Each call builds a new simulator, so the random sequence restarts from the given seed and
    // the 40 statuses can be compared between calls.
    auto outcomes = [](double rate, std::uint32_t seed) {
        Options options;
        options.fault_rate = rate;
        options.faults = {Fault::TooManyRequests, Fault::ServerErrorHtml};
        options.seed = seed;
        Simulator sim(options);
        Api api(sim.base_url(), "demo-key");
        std::vector<int> statuses;
        for (int i = 0; i < 40; ++i) statuses.push_back(api.status("x")->status);
        return statuses;
    };
    const auto none = outcomes(0.0, 1);
    EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](int s) { return s == 200; }));
    const auto half = outcomes(0.5, 7);
    EXPECT_EQ(outcomes(0.5, 7), half);
    const auto faulty = std::count_if(half.begin(), half.end(), [](int s) { return s != 200; });
    // Around 20 of 40 are expected at this rate, but only the extremes are ruled out. The two
    // checks after it make sure both listed faults were drawn.
    EXPECT_GT(faulty, 0);
    EXPECT_LT(faulty, 40);
    EXPECT_TRUE(std::any_of(half.begin(), half.end(), [](int s) { return s == 429; }));
    EXPECT_TRUE(std::any_of(half.begin(), half.end(), [](int s) { return s >= 500; }));
    // A rate above 1 is refused with an exception, which passes through the lambda.
    EXPECT_THROW(outcomes(1.5, 1), std::invalid_argument);
}

// The lost answers: the task is made and its credit taken, and the client hears nothing
// of it (or a gateway's 504).
TEST(SimulatorFaults, LostAnswersMakeTheTaskAndTellNothing) {
    for (Fault fault : lost_answer_faults()) {
        SCOPED_TRACE(std::string(fault_name(fault)));
        Options options = always(fault);
        options.credits = 5;
        // Longer than the client's read timeout of one second, so a stalled answer comes too late
        // to be heard.
        options.stall = 2s;
        Simulator simulator(options);
        Api api(simulator.base_url(), options.api_key);
        api.client().set_read_timeout(1);

        const auto res = api.create();

        if (fault == Fault::GatewayTimeout) {
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, 504);
            EXPECT_TRUE(parse(res->body).is_discarded());
        } else {
            // The streamed status is evaluated only when the expectation fails, that is, when a
            // response exists; an empty result is not dereferenced.
            EXPECT_FALSE(res) << res->status;
        }
        // Ends the faults, so that the credit question below gets a true answer.
        simulator.heal();
        const auto credits = api.client().Get("/api/v1/generate/credit", bearer(options.api_key));
        ASSERT_TRUE(credits);
        EXPECT_EQ(parse(credits->body)["data"], 4) << "the song was made and paid for";
        // Exactly one creation arrived, so the missing answer did not lead to a repeated request.
        EXPECT_EQ(simulator.creation_requests(), 1u);
    }
    const std::vector<Fault> lost = lost_answer_faults();
    for (Fault fault : all_faults()) {
        EXPECT_EQ(std::count(lost.begin(), lost.end(), fault), 0)
            << "drawn only when named: " << fault_name(fault);
    }
}

// A gateway outage answers every API route with its page, a hang answers nothing; both
// end on time and leave the service as it was.
TEST(SimulatorFaults, GatewayErrorsAndHangsLastTheirTime) {
    Options options;
    options.task_duration = 0ms;
    options.credits = 5;
    Simulator simulator(options);
    Api api(simulator.base_url(), options.api_key);
    api.client().set_read_timeout(1);

    simulator.gateway_errors_for(503, 500ms);
    // The three requests are sent while this list is built, before the first check, and must all
    // fall inside the 500 ms outage.
    for (const auto& res : {api.create(), api.status("t-1"),
                            api.client().Get("/api/v1/generate/credit", bearer(options.api_key))}) {
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 503);
        EXPECT_TRUE(res->get_header_value("Content-Type").starts_with("text/html"));
    }
    std::this_thread::sleep_for(600ms);
    // This is the one creation that goes through, taking the credit from 5 to 4.
    EXPECT_FALSE(api.new_task().empty());

    // Outlasts the one-second read timeout, so the next request fails on the client's side while
    // the hang is still on.
    simulator.hang_for(1500ms);
    EXPECT_FALSE(api.client().Get("/api/v1/generate/credit", bearer(options.api_key)));
    std::this_thread::sleep_for(1600ms);
    const auto credits = api.client().Get("/api/v1/generate/credit", bearer(options.api_key));
    ASSERT_TRUE(credits);
    EXPECT_EQ(parse(credits->body)["data"], 4) << "only the creation after the outage was made";
}

}  // namespace
}  // namespace morvesk::sim::test
