#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/result.h"
#include "engine/text/sinks.h"
#include "engine/service/timings.h"

namespace morvesk::test {

inline constexpr const char* API_KEY = "sk-test-1234567890-secret";

// Pauses gone and polling quick; time-outs only long enough to catch a hang.
inline Timings fast_timings()
{
    using namespace std::chrono_literals;
    Timings timings;
    timings.submit_pause = 0ms;
    timings.retry_pause = 0ms;
    timings.poll_interval = 20ms;
    timings.deadline = 10s;
    timings.create_timeout = 10s;
    timings.status_timeout = 10s;
    timings.download_timeout = 10s;
    timings.outage_probe_interval = 20ms;
    timings.outage_limit = 10s;
    return timings;
}

// What a run or a client told its sinks, in order.
struct Recorder {
    std::vector<std::string> lines;
    std::vector<std::pair<int, int>> progress;
    std::vector<std::string> events;  // lines and "progress d/t" interleaved

    LogSink log_sink()
    {
        return [this](const std::string& line) {
            lines.push_back(line);
            events.push_back(line);
        };
    }
    ProgressSink progress_sink()
    {
        return [this](int done, int total) {
            progress.emplace_back(done, total);
            events.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
        };
    }
};

// An expected line ending in "*" matches any line that starts with the text before it
// and goes on with something (curl's and the parser's own messages vary).
// A Status as an assertion, its reason shown when it failed.
inline testing::AssertionResult succeeded(const Status& status)
{
    return status ? testing::AssertionSuccess() : testing::AssertionFailure() << status.error();
}

inline testing::AssertionResult lines_match(const std::vector<std::string>& actual,
                                            const std::vector<std::string>& expected)
{
    bool same = actual.size() == expected.size();
    for (std::size_t i = 0; same && i < actual.size(); ++i) {
        const std::string& want = expected[i];
        if (!want.empty() && want.back() == '*') {
            const std::string prefix = want.substr(0, want.size() - 1);
            same = actual[i].starts_with(prefix) && actual[i].size() > prefix.size();
        } else {
            same = actual[i] == want;
        }
    }
    if (same) {
        return testing::AssertionSuccess();
    }
    auto failure = testing::AssertionFailure() << "lines were:";
    for (const std::string& line : actual) {
        failure << "\n  " << line;
    }
    return failure;
}

}  // namespace morvesk::test
