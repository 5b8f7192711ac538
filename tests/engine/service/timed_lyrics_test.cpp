/*
 * Calls fetch_timed_words against a simulator whose lyrics answer is scripted before the call, and
 * checks the words returned, the reason given on failure and that a stop cuts the exchange short.
 * The fixture's client shares its stop flag and log recorder with the test. Its size and time
 * limits are small, so the failing answers reach them quickly.
 */
#include <chrono>
#include <future>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/run/stop_flag.h"
#include "engine/service/network_failure.h"
#include "engine/service/timed_lyrics.h"
#include "engine_test_support.h"
#include "simulator/simulator.h"
#include "support/wait.h"

namespace morvesk {
namespace {

using namespace std::chrono_literals;
using Flow = sim::Canned::Flow;

// The raw strings join into one JSON body. Their \n stays a JSON escape until parsed, which is why
// the test expects a real line break after [Verse].
const std::string TWO_WORDS =
    R"({"code":200,"msg":"success","data":{"alignedWords":[)"
    R"({"word":"[Verse]\nCamino ","success":true,"startS":1.36,"endS":1.79,"palign":0},)"
    R"({"word":"solo\n","success":true,"startS":1.8,"endS":2.1,"palign":0}]}})";

class TimedLyricsTest : public testing::Test {
protected:
    // The client gets the address of stop, so setting the flag reaches an exchange already under
    // way. Clients are locals of the tests and are gone before the flag is.
    SunoClient client()
    {
        Timings timings = test::fast_timings();
        timings.timed_lyrics_deadline = 500ms;
        timings.timed_lyrics_max_bytes = 64 * 1024;
        return SunoClient(test::API_KEY, recorder.log_sink(), simulator.base_url(), timings, &stop);
    }

    sim::Simulator simulator;
    test::Recorder recorder;
    StopFlag stop;
};

TEST_F(TimedLyricsTest, AsksForTheVersionWithTheKeyAndReadsItsWords)
{
    simulator.script("lyrics", {200, "application/json", TWO_WORDS});
    SunoClient asking = client();
    // The quotes in the task id would break a body pasted together without escaping.
    const auto words = fetch_timed_words(asking, "tarea \"1\"", "tarea-1");

    ASSERT_TRUE(words) << words.error();
    ASSERT_EQ(words->size(), 2u);
    EXPECT_EQ((*words)[0].text, "[Verse]\nCamino ");
    EXPECT_DOUBLE_EQ((*words)[1].start_s, 1.8);
    const std::vector<sim::Request> requests = simulator.requests();
    // Exactly one request: a good answer is not asked for twice.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/v1/generate/get-timestamped-lyrics");
    EXPECT_EQ(requests[0].headers.at("authorization"), std::string("Bearer ") + test::API_KEY);
    // Compared as parsed JSON, so member order and spacing do not matter.
    EXPECT_EQ(nlohmann::json::parse(requests[0].body),
              (nlohmann::json{{"taskId", "tarea \"1\""}, {"audioId", "tarea-1"}}));
    EXPECT_TRUE(recorder.lines.empty());  // the caller tells what a failure means
}

// Whatever the answer, the exchange ends within its bounds with a reason, never an
// exception nor a wait past the deadline.
TEST_F(TimedLyricsTest, EveryFailingAnswerIsAReason)
{
    // The endless body runs into the 64 KiB limit and the trickling one into the 500 ms deadline.
    // Their expected texts repeat the numbers set in client(), so the two places have to change
    // together.
    const struct {
        const char* name;
        sim::Canned answer;
        std::string reason;  // ending in "*": starts so
    } cases[] = {
        {"server error page", {500, "text/html", "<html>Internal Server Error</html>"}, "el servidor respondió 500"},
        {"no such route", {404, "text/html", "<html>Not Found</html>"}, "el servidor respondió 404"},
        {"not JSON", {200, "application/json", "<html>ok</html>"}, "*"},
        {"error in the body", {200, "application/json", R"({"code":400,"msg":"bad audioId","data":null})"},
         "el servicio respondió con el código 400"},
        {"no data", {200, "application/json", R"({"code":200,"msg":"success"})"}, "la respuesta no trae datos"},
        {"endless body", {200, "application/json", std::string(16 * 1024, '['), {}, Flow::Endless}, body_too_large_text(64 * 1024)},
        {"trickling body", {200, "application/json", TWO_WORDS, {}, Flow::Trickle, 100ms}, deadline_text(500ms)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        simulator.script("lyrics", c.answer);
        SunoClient asking = client();
        const auto words = fetch_timed_words(asking, "t", "t-1");
        // Ends the test on success, since error() may only be read when there are no words.
        ASSERT_FALSE(words);
        if (c.reason.ends_with('*')) {
            EXPECT_FALSE(words.error().empty());
        } else {
            EXPECT_EQ(words.error(), c.reason);
        }
    }
}

TEST_F(TimedLyricsTest, AStopEndsTheExchangeAtOnce)
{
    simulator.script("lyrics", {200, "application/json", TWO_WORDS, {}, Flow::Trickle, 1s});
    SunoClient asking = client();
    // Both limits lie far beyond the 10 s wait below, so only the stop can end the exchange in
    // time.
    asking.timings.timed_lyrics_deadline = 60s;
    asking.timings.status_timeout = 60s;
    auto fetching = std::async(std::launch::async, [&] { return fetch_timed_words(asking, "t", "t-1"); });
    // The request must have arrived first; otherwise the flag could be set before the exchange
    // began, and cutting off a running one would go untested.
    ASSERT_TRUE(test::wait_until([&] { return simulator.requests().size() == 1; }));
    stop.set();
    ASSERT_EQ(fetching.wait_for(10s), std::future_status::ready);  // only catches a hang
    const auto words = fetching.get();
    ASSERT_FALSE(words);
    EXPECT_EQ(words.error(), STOPPED_TEXT);
    simulator.stop();
}

}  // namespace
}  // namespace morvesk
