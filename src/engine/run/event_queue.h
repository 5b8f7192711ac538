#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <variant>

#include "engine/run/run_observer.h"
#include "engine/run/run_summary.h"

namespace morvesk {

// The last item of a job: its status line and what it saved of what was asked.
struct DoneEvent {
    std::string status;
    int saved = 0;               // songs with at least one version saved
    int requested = 0;           // songs asked for
    bool songs_missing = false;  // a song or a version is still not saved
    RunEnd end = RunEnd::finished;
    std::size_t songs_left_pending = 0;  // sent and paid for, still to download at the next start
};
// Songs that earlier runs left pending, once counted.
struct PendingCountEvent {
    std::size_t count = 0;
};
// What the window hears from the threads that work for it: the run's own facts, the count
// of songs earlier runs left, and the end of a job.
using Event = std::variant<RunEvent, PendingCountEvent, DoneEvent>;

// Many writers, one reader; the reader never blocks on an empty queue.
class EventQueue {
public:
    void put(Event event);
    // Everything queued so far, oldest first.
    std::deque<Event> take_all();

private:
    std::mutex mutex_;
    std::deque<Event> items_;
};

}  // namespace morvesk
