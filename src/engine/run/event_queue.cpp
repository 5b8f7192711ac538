/*
 * Passes events between threads under one mutex; taking swaps the whole deque out, so writers are
 * held up only briefly.
 */
#include "engine/run/event_queue.h"

#include <utility>

namespace morvesk {

void EventQueue::put(Event event)
{
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(event));
}

std::deque<Event> EventQueue::take_all()
{
    std::deque<Event> taken;
    std::lock_guard lock(mutex_);
    taken.swap(items_);
    return taken;
}

}  // namespace morvesk
