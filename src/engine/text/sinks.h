#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace morvesk {

// One line of text without time stamp; the front end adds the time.
using LogSink = std::function<void(const std::string& line)>;
// Completed songs and requested songs.
using ProgressSink = std::function<void(int done, int total)>;
// Whether the run waits for the service to be reachable again (true when it starts
// waiting, false when the service is back or the wait ended).
using NetworkWaitSink = std::function<void(bool waiting)>;
// The run's estimate of the time left, after each batch.
using TimeLeftSink = std::function<void(std::chrono::minutes left)>;

// The engine may be built with an empty sink; it then stays quiet.
inline void write_line(const LogSink& log, const std::string& line)
{
    if (log) {
        log(line);
    }
}

inline void report_progress(const ProgressSink& progress, int done, int total)
{
    if (progress) {
        progress(done, total);
    }
}

}  // namespace morvesk
