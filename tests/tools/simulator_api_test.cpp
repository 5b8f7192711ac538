/*
 * Checks the simulator from outside, over HTTP, as a client of the API would meet it. Tests that
 * need a server build their own Simulator, so tasks, scripted answers and recorded requests do not
 * pass from one test to another. Requests go through Api when the key matters and through a bare
 * httplib client when it must be absent or wrong. The usual path is to create a task, read its
 * record, then follow the audio URLs or version ids found there.
 */
#include "sim_client.h"
#include "simulator/simulator.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

namespace morvesk::sim::test {
namespace {

using namespace std::chrono_literals;

// Base options for fast tests: with a zero task duration a task has already succeeded at the first
// status request. Tests that look at earlier states raise task_duration themselves.
Options quick(int versions = 2) {
    Options options;
    options.api_key = "k-123";
    options.task_duration = 0ms;
    options.versions = versions;
    options.audio_seconds = 0.5;
    return options;
}

TEST(SimulatorAuth, BothApiRoutesWantTheBearerKey) {
    Simulator sim(quick());
    struct Case {
        const char* name;
        httplib::Headers headers;
    };
    // Each case misses the accepted header in one way: absent, one digit off, no scheme, or
    // another scheme with the right key.
    const Case cases[] = {
        {"no header", {}},
        {"wrong key", bearer("k-124")},
        {"key without scheme", {{"Authorization", "k-123"}}},
        {"other scheme", {{"Authorization", "Basic k-123"}}},
    };
    httplib::Client client(sim.base_url());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Task x was never created, yet 401 is expected, so the key check has to come before the
        // task lookup.
        std::array<httplib::Result, 2> answers{
            client.Post("/api/v1/generate", c.headers, creation_body(), "application/json"),
            client.Get("/api/v1/generate/record-info?taskId=x", c.headers)};
        for (const auto& res : answers) {
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, 401);
            const auto body = parse(res->body);
            ASSERT_TRUE(body.is_object());
            EXPECT_EQ(body["code"], 401);
            EXPECT_TRUE(body["msg"].is_string());
        }
    }
    // The same body with the right key succeeds, which shows that the refusals above came from the
    // header alone.
    Api api(sim.base_url(), "k-123");
    auto res = api.create();
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST(SimulatorCreate, RefusesBodiesOfAnotherShape) {
    Simulator sim(quick());
    Api api(sim.base_url(), "k-123");
    // Starts from a valid body and keeps member order, so each derived case breaks one thing and
    // not the order by accident.
    auto body = nlohmann::ordered_json::parse(creation_body());
    auto without = [&](const char* member) {
        auto copy = body;
        copy.erase(member);
        return copy.dump();
    };
    // An existing member is replaced in place and keeps its position; a new one goes to the end.
    auto with = [&](const char* member, nlohmann::ordered_json value) {
        auto copy = body;
        copy[member] = std::move(value);
        return copy.dump();
    };
    // Puts instrumental first. The loop later assigns it again, but that only overwrites the
    // value, so the members and values match the valid body and the order alone differs.
    auto reordered = [&] {
        nlohmann::ordered_json copy;
        copy["instrumental"] = body["instrumental"];
        for (const auto& [key, value] : body.items()) copy[key] = value;
        return copy.dump();
    };
    struct Case {
        const char* name;
        std::string body;
    };
    const Case cases[] = {
        {"empty", ""},
        {"not json", "customMode=false"},
        {"array", "[]"},
        {"missing callBackUrl", without("callBackUrl")},
        {"extra member", with("extra", 1)},
        {"string customMode", with("customMode", "false")},
        {"bool title", with("title", true)},
        {"null prompt", with("prompt", nullptr)},
        {"members out of order", reordered()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto res = api.create(c.body);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400);
        const auto answer = parse(res->body);
        ASSERT_TRUE(answer.is_object());
        EXPECT_EQ(answer["code"], 400);
    }
    // Refused bodies are recorded too: nine cases, nine requests.
    EXPECT_EQ(sim.requests().size(), std::size(cases));
}

TEST(SimulatorCreate, AnswersATaskIdInData) {
    Simulator sim(quick());
    Api api(sim.base_url(), "k-123");
    // A set drops duplicates, so three elements after three creations prove the ids distinct.
    std::set<std::string> ids;
    for (int i = 0; i < 3; ++i) {
        auto res = api.create(creation_body("Título " + std::to_string(i)));
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200);
        const auto answer = parse(res->body);
        EXPECT_EQ(answer["code"], 200);
        EXPECT_EQ(answer["msg"], "success");
        ASSERT_TRUE(answer["data"]["taskId"].is_string());
        ids.insert(answer["data"]["taskId"].get<std::string>());
    }
    EXPECT_EQ(ids.size(), 3u);
}

TEST(SimulatorStatus, ShowsAudioOnlyOnceTheTaskSucceeded) {
    struct Case {
        std::chrono::milliseconds duration;
        int versions;
        std::string status;
        std::size_t urls;
    };
    // One hour keeps the task in its first state for the whole test, while 0 ms finishes it at
    // once; the finished cases then vary the number of versions.
    const Case cases[] = {{1h, 2, "PENDING", 0}, {0ms, 2, "SUCCESS", 2}, {0ms, 3, "SUCCESS", 3}, {0ms, 1, "SUCCESS", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.duration.count()) + " ms, " + std::to_string(c.versions));
        auto options = quick(c.versions);
        options.task_duration = c.duration;
        Simulator sim(options);
        Api api(sim.base_url(), "k-123");
        const std::string id = api.new_task();
        const auto record = api.record(id);
        EXPECT_EQ(record["code"], 200);
        EXPECT_EQ(record["data"]["taskId"], id);
        EXPECT_EQ(record["data"]["status"], c.status);
        const auto urls = audio_urls(record);
        // Unfinished entries may carry an empty audioUrl, so empty ones are left out. Being a set,
        // it also makes the count fail if two versions share a URL.
        std::set<std::string> with_audio;
        for (const auto& url : urls) {
            if (!url.empty()) with_audio.insert(url);
        }
        EXPECT_EQ(with_audio.size(), c.urls);
        for (const auto& url : with_audio) {
            EXPECT_TRUE(url.starts_with(sim.base_url() + "/audio/" + id + "/")) << url;
            // fetch sends no key, so a 200 here also shows that the audio route does not ask for
            // one.
            auto res = fetch(url);
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, 200);
        }
    }
}

TEST(SimulatorStatus, MovesForwardThroughTheStatesToSuccess) {
    auto options = quick();
    // Long enough for polling every few milliseconds to meet the states in between, though the
    // test does not insist on seeing them all.
    options.task_duration = 300ms;
    Simulator sim(options);
    Api api(sim.base_url(), "k-123");
    const std::string id = api.new_task();
    const std::vector<std::string> order{"PENDING", "TEXT_SUCCESS", "FIRST_SUCCESS", "SUCCESS"};
    std::vector<std::string> seen;
    ASSERT_TRUE(morvesk::test::wait_until([&] {
        const auto record = api.record(id);
        const std::string status = record["data"]["status"].get<std::string>();
        // Until the task succeeds, entries may be listed, but their URLs must be empty.
        if (status != "SUCCESS") {
            for (const auto& url : audio_urls(record)) EXPECT_EQ(url, "");
        }
        // Keeps changes only: polls that read PENDING, PENDING, TEXT_SUCCESS leave two elements.
        if (seen.empty() || seen.back() != status) seen.push_back(status);
        return status == "SUCCESS";
    }));
    // Turns the states seen into their places in order. A skipped state is fine, as 0, 2, 3 is
    // still sorted; a step back such as 0, 2, 1 fails.
    std::vector<std::size_t> positions;
    for (const auto& status : seen) {
        const auto at = std::find(order.begin(), order.end(), status);
        ASSERT_NE(at, order.end()) << status;
        positions.push_back(static_cast<std::size_t>(at - order.begin()));
    }
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
}

TEST(SimulatorStatus, UnknownTaskGetsAJsonAnswerWithoutStatus) {
    Simulator sim(quick());
    Api api(sim.base_url(), "k-123");
    auto res = api.status("no-such-task");
    ASSERT_TRUE(res);
    const auto body = parse(res->body);
    ASSERT_TRUE(body.is_object());
    // The 404 is checked in the JSON body; the HTTP status is left open.
    EXPECT_EQ(body["code"], 404);
    EXPECT_TRUE(body["data"].is_null());
}

TEST(SimulatorScript, CannedAnswersGoOutInOrderAndSkipTheKeyCheck) {
    for (const std::string route : {"create", "status", "audio"}) {
        SCOPED_TRACE(route);
        Simulator sim(quick());
        sim.script(route, {502, "text/html", "<html>down</html>"});
        sim.script(route, {200, "application/json", R"({"data":null})"});
        Api with_key(sim.base_url(), "k-123");
        // For the create route, making a task here would use up the first scripted answer. For the
        // other two it goes through a route with no script, so both answers are still waiting.
        const std::string id = route == "create" ? "" : with_key.new_task();
        httplib::Client anonymous(sim.base_url());
        auto send = [&]() -> httplib::Result {
            if (route == "create") return anonymous.Post("/api/v1/generate", creation_body(), "application/json");
            if (route == "status") return anonymous.Get("/api/v1/generate/record-info?taskId=" + id);
            return anonymous.Get("/audio/" + id + "/1.mp3");
        };
        auto first = send();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->status, 502);
        EXPECT_EQ(first->get_header_value("Content-Type"), "text/html");
        EXPECT_EQ(first->body, "<html>down</html>");
        auto second = send();
        ASSERT_TRUE(second);
        EXPECT_EQ(second->status, 200);
        EXPECT_EQ(second->body, R"({"data":null})");
        // With both scripted answers used, normal handling is back: the keyless request gets 401
        // on the API routes, while audio is served without a key.
        auto third = send();
        ASSERT_TRUE(third);
        EXPECT_EQ(third->status, route == "audio" ? 200 : 401);
    }
    Simulator sim(quick());
    // A route name the simulator does not know is refused with an exception.
    EXPECT_THROW(sim.script("download", {}), std::invalid_argument);
}

TEST(SimulatorRequests, RecordsWhatEachRequestCarried) {
    Simulator sim(quick());
    Api api(sim.base_url(), "k-123");
    const std::string id = api.new_task();
    // at(0) throws when the record has no URL, which ends the test here instead of reading past
    // the end.
    const auto url = audio_urls(api.record(id)).at(0);
    ASSERT_TRUE(fetch(url));
    // The answer does not matter; the request is made to show that unknown paths are recorded as
    // well.
    httplib::Client(sim.base_url()).Get("/nowhere");

    const auto requests = sim.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/v1/generate");
    EXPECT_EQ(requests[0].body, creation_body());
    EXPECT_EQ(requests[0].headers.at("authorization"), "Bearer k-123");
    EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target, "/api/v1/generate/record-info?taskId=" + id);
    // The recorded target is the path and query without the origin, hence the second half of
    // split_url.
    EXPECT_EQ(requests[2].target, split_url(url).second);
    EXPECT_FALSE(requests[2].headers.contains("authorization"));
    EXPECT_EQ(requests[3].target, "/nowhere");
    // Header names are stored in lower case, which is what lets the lookups above use fixed
    // spellings. remote_addr is nothing these requests sent, so it must not appear.
    for (const auto& request : requests) {
        EXPECT_EQ(request.host, "127.0.0.1");
        EXPECT_FALSE(request.headers.contains("remote_addr"));
        for (const auto& [name, value] : request.headers) {
            EXPECT_TRUE(std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) << name;
        }
    }
}

// The timed words put together again are the lyrics of the version's record, in time order.
TEST(SimulatorLyrics, TimedWordsSpellTheLyrics) {
    Simulator sim(quick());
    Api api(sim.base_url(), "k-123");
    const std::string id = api.new_task();
    const auto record = api.record(id);
    // Index 1 is the second version, which exists because quick() makes two.
    const auto& version = record["data"]["response"]["sunoData"][1];

    auto res = api.timed_lyrics(id, version["id"].get<std::string>());
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    const auto answer = parse(res->body);
    std::string text;
    // Starting at 0 with a strict comparison means that even the first word must begin after time
    // zero. Starts must keep rising, but a word's end is not compared with the next start.
    double last = 0;
    for (const auto& word : answer["data"]["alignedWords"]) {
        text += word["word"].get<std::string>();
        EXPECT_GT(word["startS"].get<double>(), last);
        EXPECT_GT(word["endS"].get<double>(), word["startS"].get<double>());
        last = word["startS"].get<double>();
    }
    EXPECT_EQ(text, version["prompt"].get<std::string>());

    // The first pair is a real task with a third version it does not have; the second is a task
    // that was never created.
    for (const auto& [task, audio] : {std::pair<std::string, std::string>{id, id + "-3"}, {"nada", "nada-1"}}) {
        auto unknown = api.timed_lyrics(task, audio);
        ASSERT_TRUE(unknown);
        EXPECT_EQ(parse(unknown->body)["code"], 404);
    }
}

TEST(SimulatorFaultNames, RoundTripAndRejectStrangers) {
    std::set<std::string_view> names;
    for (Fault fault : all_faults()) {
        names.insert(fault_name(fault));
        EXPECT_EQ(parse_fault(fault_name(fault)), fault);
    }
    // Equal sizes mean that no two faults share a name, without which parsing a name back would be
    // ambiguous.
    EXPECT_EQ(names.size(), all_faults().size());
    EXPECT_EQ(parse_fault("ServerErrorHtml"), std::nullopt);
    EXPECT_EQ(parse_fault(""), std::nullopt);
}

TEST(SimulatorOutage, VanishRefusesConnectionsAndComeBackKeepsPortsAndTasks) {
    Simulator sim(quick());
    Api api(sim.base_url(), "k-123");
    const std::string id = api.new_task();
    ASSERT_FALSE(id.empty());

    sim.vanish();
    sim.vanish();  // twice is once
    // Both addresses of the simulator have to go down together, and both are checked again after
    // it returns.
    for (const std::string& url : {sim.base_url(), sim.other_host_url()}) {
        SCOPED_TRACE(url);
        httplib::Client client(url);
        client.set_connection_timeout(5);
        const httplib::Result refused = client.Get("/api/v1/generate/credit");
        EXPECT_FALSE(refused);
        // The error must come from connecting, not from a connection that opened and then failed
        // to answer.
        EXPECT_EQ(refused.error(), httplib::Error::Connection);
    }

    sim.come_back();
    for (const std::string& url : {sim.base_url(), sim.other_host_url()}) {
        SCOPED_TRACE(url);
        // The id dates from before the outage, so SUCCESS shows that the task was kept, and
        // reaching it by the old URLs shows that the ports were too. Either address answers for
        // the same task.
        const httplib::Result answer = Api(url, "k-123").status(id);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(parse(answer->body)["data"]["status"], "SUCCESS");
    }
    // stop() is final, unlike vanish(): a later come_back() must not open the ports again.
    sim.stop();
    sim.come_back();  // after the end, nothing listens again
    EXPECT_FALSE(httplib::Client(sim.base_url()).Get("/api/v1/generate/credit"));
}

}  // namespace
}  // namespace morvesk::sim::test
