#pragma once

#include <functional>
#include <string>

namespace morvesk {

// One line of text without time stamp; the front end adds the time.
using LogSink = std::function<void(const std::string& line)>;
// Completed songs and requested songs.
using ProgressSink = std::function<void(int done, int total)>;

}  // namespace morvesk
