/*
 * Holds the default-constructed Timings to a table of expected durations, so a changed default has
 * to be changed here too.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "engine/service/timings.h"

namespace morvesk {
namespace {

using namespace std::chrono_literals;

TEST(Timings, ShippedDefaults)
{
    const Timings shipped;
    // The duration fields convert to milliseconds implicitly because nothing is lost: 45min is
    // compared as 2700000 ms.
    const struct {
        const char* name;
        std::chrono::milliseconds value;
        std::chrono::milliseconds expected;
    } cases[] = {
        {"pause after each submission", shipped.submit_pause, 1200ms},
        {"pause between creation attempts", shipped.retry_pause, 4s},
        {"wait between status queries", shipped.poll_interval, 25s},
        {"deadline for one task", shipped.deadline, 45min},
        {"creation time-out", shipped.create_timeout, 120s},
        {"status time-out", shipped.status_timeout, 60s},
        {"download time-out", shipped.download_timeout, 180s},
        {"whole creation or status exchange", shipped.answer_deadline, 5min},
        {"whole download", shipped.download_deadline, 30min},
        {"probe while the service is out of reach", shipped.outage_probe_interval, 30s},
        {"outage that ends the run", shipped.outage_limit, 2h},
    };
    // EXPECT lets the loop go on after a mismatch, and the row's name tells which value drifted,
    // as the rows share one source line.
    for (const auto& c : cases) {
        EXPECT_EQ(c.value, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace morvesk
