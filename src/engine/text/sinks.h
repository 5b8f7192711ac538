#pragma once

#include <functional>
#include <string>

namespace morvesk {

// One line of text without time stamp; the front end adds the time.
using LogSink = std::function<void(const std::string& line)>;
// Completed songs and requested songs.
using ProgressSink = std::function<void(int done, int total)>;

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
