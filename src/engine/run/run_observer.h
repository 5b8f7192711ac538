#pragma once

#include <functional>

#include "engine/run/run_summary.h"
#include "engine/text/sinks.h"

namespace morvesk {

// Everything a front end hears of a run, in one value: each sink may stay empty.
struct RunObserver {
    LogSink log;
    ProgressSink progress;
    // For the recovery's wait as well as the run's.
    NetworkWaitSink network_wait;
    TimeLeftSink time_left;
    // Told once, when a generation ends.
    std::function<void(const RunSummary& summary)> summary;
};

}  // namespace morvesk
