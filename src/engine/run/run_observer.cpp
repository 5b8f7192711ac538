/*
 * Builds an observer whose sinks each hold their own copy of the callback and wrap one fact in its
 * event; the summary sink stays empty.
 */
#include "engine/run/run_observer.h"

namespace morvesk {

RunObserver RunObserver::telling(const std::function<void(RunEvent event)>& tell)
{
    return {
        .log = [tell](const std::string& line) { tell(LogEvent{line}); },
        .progress = [tell](int done, int total) { tell(ProgressEvent{done, total}); },
        .network_wait = [tell](bool waiting) { tell(NetworkWaitEvent{waiting}); },
        .time_left = [tell](std::chrono::minutes left) { tell(TimeLeftEvent{static_cast<int>(left.count())}); },
        .summary = {},
    };
}

}  // namespace morvesk
