/*
 * Fetches cover pictures from a local simulator to pin down which addresses may be asked, what a
 * time-out means for later fetches and how a stop ends a transfer. A test scripts the simulator's
 * image answers, calls the fixture's fetch and compares the error text with the requests that
 * really arrived. The fixture hands the same memory to every fetch, so an earlier fetch can change
 * a later one within a test; gtest builds a new fixture for each test.
 */
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/run/stop_flag.h"
#include "engine/service/cover.h"
#include "engine/service/network_failure.h"
#include "engine_test_support.h"
#include "simulator/simulator.h"
#include "support/wait.h"

namespace morvesk {
namespace {

using namespace std::chrono_literals;
using Flow = sim::Canned::Flow;

// The PNG signature followed by filler. It is no decodable picture, so the cases that succeed show
// that a fetch does not decode what it keeps.
const std::string PNG = std::string("\x89PNG\r\n\x1A\n", 8) + "small picture";
const std::string PLAIN_HTTP = "usa http hacia otro equipo; solo se admite https";
const std::string SLOW_HOST = "su servidor ya agotó el tiempo de espera en esta ejecución";

class CoverTest : public testing::Test {
protected:
    // Counts from the simulator's start, so a test that makes several fetches compares against an
    // earlier count.
    std::size_t image_requests() const
    {
        std::size_t count = 0;
        for (const sim::Request& request : simulator.requests()) {
            count += request.target.starts_with("/image/");
        }
        return count;
    }

    Result<TagPicture> fetch(const std::string& url, const StopSignal* stop = nullptr)
    {
        return fetch_cover(url, timings, stop, memory);
    }

    sim::Simulator simulator;
    // Reads the simulator, which must therefore stay declared above it.
    std::string image_url = simulator.base_url() + "/image/t/1.png";
    Timings timings = test::fast_timings();
    CoverMemory memory;
};

// The key never travels to an image host, but the README promises https or this
// computer's http for every address fetched: a redirect is no way around it.
TEST_F(CoverTest, PlainHttpGoesOnlyToThisComputer)
{
    const sim::Canned png{200, "image/png", PNG};
    const auto redirect_to = [](const std::string& where) {
        return sim::Canned{302, "text/html", "moved", {{"Location", where}}};
    };
    const struct {
        const char* name;
        std::string url;
        std::vector<sim::Canned> answers;
        std::string failure;  // empty: the cover is kept
        std::size_t image_requests;
    } cases[] = {
        {"another computer", "http://example.com/cover.png", {}, PLAIN_HTTP, 0},
        {"another computer by its address", "http://192.0.2.7:8080/cover.png", {}, PLAIN_HTTP, 0},
        {"redirected to another computer", image_url, {redirect_to("http://example.com/cover.png")}, PLAIN_HTTP, 1},
        {"redirected relatively, then away", image_url,
         {redirect_to("/image/t/2.png"), redirect_to("HTTP://Example.COM:80/x.png")}, PLAIN_HTTP, 2},
        {"redirected to this computer under another name", image_url,
         {redirect_to(simulator.other_host_url() + "/image/t/2.png"), png}, "", 2},
        {"this computer", image_url, {png}, "", 1},
        {"no host at all", "http://[::1]example.com/x.png", {}, "la dirección no es válida", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = image_requests();
        // Answers are used in order, one per request: the relative redirect takes the first, its
        // target takes the second, and the address that one names is refused before a third
        // request.
        for (const sim::Canned& answer : c.answers) {
            simulator.script("image", answer);
        }
        const Result<TagPicture> attempt = fetch(c.url);
        EXPECT_EQ(attempt ? std::string() : attempt.error(), c.failure);
        // Catches a failure with an empty text, which the comparison above would take for success.
        EXPECT_EQ(attempt.ok(), c.failure.empty());
        EXPECT_EQ(image_requests() - before, c.image_requests);
    }
}

// A host that let one cover run out of time is not asked again in this run; other hosts are.
TEST_F(CoverTest, AHostThatRanOutOfTimeIsSkippedForTheRestOfTheRun)
{
    timings.cover_deadline = 300ms;
    // 1021 bytes at this pace need over a minute and a half, so the deadline always comes first.
    simulator.script("image", {200, "image/png", PNG + std::string(1000, '\0'), {}, Flow::Trickle, 100ms});
    const Result<TagPicture> slow = fetch(image_url);
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error(), deadline_text(300ms));

    const std::size_t before = image_requests();
    // A good answer is waiting, so the failure below can only come from the remembered host. The
    // fetch from the other host then uses it.
    simulator.script("image", {200, "image/png", PNG});
    EXPECT_EQ(fetch(simulator.base_url() + "/image/t/2.png").error(), SLOW_HOST);
    EXPECT_EQ(image_requests(), before) << "nothing asked of the slow host";

    const Result<TagPicture> other = fetch(simulator.other_host_url() + "/image/t/3.png");
    EXPECT_TRUE(other) << (other ? std::string() : other.error());
}

TEST_F(CoverTest, TheStopEndsAFetchAtOnce)
{
    timings.cover_deadline = 1h;
    simulator.script("image", {200, "image/png", PNG + std::string(1000, '\0'), {}, Flow::Trickle, 200ms});
    StopFlag stop;
    auto attempt = std::async(std::launch::async, [&] { return fetch(image_url, &stop); });
    // Without this wait the stop could come before the transfer has begun.
    const bool asked = test::wait_until([this] { return image_requests() > 0; });
    // Set before the assertion: a failed ASSERT returns, and the future's destructor would then
    // wait for the whole trickle.
    stop.set();
    ASSERT_TRUE(asked);
    ASSERT_EQ(attempt.wait_for(30s), std::future_status::ready) << "the fetch went on after the stop";
    const Result<TagPicture> stopped = attempt.get();
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), STOPPED_TEXT);
    EXPECT_TRUE(memory.slow_hosts.empty()) << "a stop says nothing about the host";
}

}  // namespace
}  // namespace morvesk
