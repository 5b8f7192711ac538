/*
 * Counts on a worker thread that captures shared handles and its own path, not the counter object,
 * so it can outlive that object.
 */
#include "ui/app/pending_count.h"

#include <string>
#include <utility>

#include "engine/storage/journal.h"

namespace morvesk::ui {

PendingCounter::PendingCounter(std::filesystem::path journal_file, std::shared_ptr<EventQueue> events)
{
    thread_ = std::thread([file = std::move(journal_file), events = std::move(events), cancelled = cancelled_,
                           finished = finished_] {
        std::size_t count = 0;
        {
            // The inner block destroys the journal before the count is queued.
            Journal journal(
                file, [&events](const std::string& line) { events->put(LogEvent{line}); },
                [&cancelled] { return cancelled->load(); });
            count = journal.count_free();
        }
        events->put(PendingCountEvent{count});
        finished->store(true);
    });
}

PendingCounter::~PendingCounter()
{
    cancelled_->store(true);
    // Once the flag is set the thread has nothing left to do, so joining is brief.
    if (finished_->load()) {
        thread_.join();
    } else {
        thread_.detach();
    }
}

}  // namespace morvesk::ui
