#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <variant>

namespace morvesk {

struct LogEvent {
    std::string line;
};
struct ProgressEvent {
    int done = 0;
    int total = 0;
};
struct DoneEvent {
    std::string status;
};
// Songs that earlier runs left pending, once counted.
struct PendingCountEvent {
    std::size_t count = 0;
};
using Event = std::variant<LogEvent, ProgressEvent, DoneEvent, PendingCountEvent>;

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
