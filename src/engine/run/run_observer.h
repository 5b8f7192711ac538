#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <variant>

#include "engine/run/run_summary.h"
#include "engine/text/sinks.h"

namespace morvesk {

// What a run tells a front end while it goes, one value per fact, for a front end that
// hands them on as one stream (the window's event queue).
struct LogEvent {
    std::string line;
};
struct ProgressEvent {
    int done = 0;
    int total = 0;
};
// Whether the run waits for the service to be reachable again.
struct NetworkWaitEvent {
    bool waiting = false;
};
// The run's estimate of the time left, after a batch.
struct TimeLeftEvent {
    int minutes = 0;
};
using RunEvent = std::variant<LogEvent, ProgressEvent, NetworkWaitEvent, TimeLeftEvent>;

// Everything a front end hears of a run, in one value: each sink may stay empty.
struct RunObserver {
    // True when the run starts waiting for the service to be reachable again, false when
    // the service is back or the wait ended.
    using NetworkWait = std::function<void(bool waiting)>;
    using TimeLeft = std::function<void(std::chrono::minutes left)>;

    LogSink log;
    ProgressSink progress;
    // For the recovery's wait as well as the run's.
    NetworkWait network_wait;
    // After each batch with songs still to come.
    TimeLeft time_left;
    // Told once, when a generation ends.
    std::function<void(const RunSummary& summary)> summary;

    // Every fact but the summary reaches `tell` as one RunEvent; a new fact is added here
    // and in RunEvent, and the front ends that pass events on need no change.
    static RunObserver telling(const std::function<void(RunEvent event)>& tell);
};

}  // namespace morvesk
