// The system's proxy lookup may take seconds and cannot be cancelled: it runs beside the
// exchange, which waits for it only briefly and not at all after a stop.
#include "engine/service/proxy_lookups.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/run/stop_flag.h"

namespace morvesk::http {
namespace {

using namespace std::chrono_literals;

// A lookup that answers only when the test lets it, counting how often it was asked. Its
// thread may outlive the test: it holds nothing of the test's own.
struct SlowLookup {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::shared_ptr<std::atomic<int>> asked = std::make_shared<std::atomic<int>>(0);

    ProxyLookups::Lookup lookup(std::string proxy)
    {
        return [released = released, asked = asked, proxy]() -> std::optional<std::string> {
            ++*asked;
            released.wait();
            return proxy;
        };
    }
};

TEST(ProxyLookups, ASlowLookupIsWaitedForBrieflyAndItsAnswerServesLater)
{
    SlowLookup slow;
    ProxyLookups lookups(3min, 200ms);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(lookups.answer("https://api", slow.lookup("http://proxy:8080"), nullptr), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);  // only catches a hang
    // Still asking: a second exchange starts no second lookup.
    EXPECT_EQ(lookups.answer("https://api", slow.lookup("http://other:8080"), nullptr), std::nullopt);

    slow.release.set_value();
    std::optional<std::string> answer;
    for (int tries = 0; tries < 500 && !answer; ++tries) {
        answer = lookups.answer("https://api", slow.lookup("http://other:8080"), nullptr);
        if (!answer) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(answer, "http://proxy:8080");
    EXPECT_EQ(slow.asked->load(), 1);
}

TEST(ProxyLookups, AStopEndsTheWaitAndAQuickAnswerIsTakenAtOnce)
{
    SlowLookup slow;
    ProxyLookups lookups(3min, 1h);  // a bound the stop must cut short
    StopFlag stop;
    stop.set();
    EXPECT_EQ(lookups.answer("https://api", slow.lookup("http://proxy:8080"), &stop), std::nullopt);

    const auto quick = [] { return std::optional<std::string>("http://fast:3128"); };
    EXPECT_EQ(lookups.answer("https://cdn", quick, nullptr), "http://fast:3128");
    slow.release.set_value();
}

TEST(ProxyLookups, AnOldAnswerServesWhileItIsAskedAgain)
{
    ProxyLookups lookups(0s, 1h);  // every answer old at once
    EXPECT_EQ(lookups.answer("https://api", [] { return std::optional<std::string>("http://a:1"); }, nullptr),
              "http://a:1");
    SlowLookup slow;
    EXPECT_EQ(lookups.answer("https://api", slow.lookup("http://b:2"), nullptr), "http://a:1");
    slow.release.set_value();
}

}  // namespace
}  // namespace morvesk::http
