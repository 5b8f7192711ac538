#pragma once

#include <chrono>

#include "engine/service/timings.h"

namespace morvesk::test {

// Short enough for hundreds of faulty songs; the download and timed-lyrics time-outs are
// below the simulator's stall, so stalled bodies are cut.
inline Timings soak_timings()
{
    using namespace std::chrono_literals;
    Timings timings;
    timings.submit_pause = 1ms;
    timings.retry_pause = 0ms;
    timings.poll_interval = 5ms;
    timings.deadline = 2s;
    timings.create_timeout = 2s;
    timings.status_timeout = 2s;
    timings.download_timeout = 1s;
    timings.outage_probe_interval = 5ms;
    timings.outage_limit = 2s;
    timings.timed_lyrics_deadline = 1s;
    return timings;
}

}  // namespace morvesk::test
