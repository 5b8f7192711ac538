#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "engine/run/event_queue.h"

namespace morvesk::ui {

// Counts the songs earlier runs left pending on a thread of its own, so that a large
// journal never holds the window back; the count (a PendingCountEvent) and the journal's
// own lines come back through the event queue.
class PendingCounter {
public:
    PendingCounter(std::filesystem::path journal_file, std::shared_ptr<EventQueue> events);
    // Ends a wait for the journal's lock at once; a read under way is left to finish on
    // its own, with shared handles only.
    ~PendingCounter();
    PendingCounter(const PendingCounter&) = delete;
    PendingCounter& operator=(const PendingCounter&) = delete;

private:
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> finished_ = std::make_shared<std::atomic<bool>>(false);
    std::thread thread_;
};

}  // namespace morvesk::ui
