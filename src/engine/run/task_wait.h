#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "engine/run/run_tools.h"
#include "engine/service/suno_client.h"
#include "engine/text/sinks.h"
#include "engine/run/stop_flag.h"
#include "engine/service/timings.h"

namespace morvesk {

enum class TaskEnd {
    succeeded,   // record holds the successful status record
    failed,      // a terminal failure status, already logged
    forgotten,   // the service does not know the task (only when asked to look for it)
    unfinished,  // the time limit passed or the stop flag was set
    busy,        // the service kept saying it cannot serve now (only when asked to look for it)
    network_lost,  // the service stayed out of reach past the outage bound; already logged
};

struct TaskOutcome {
    TaskEnd end = TaskEnd::unfinished;
    StatusRecord record;
    std::string busy_reason = {};  // "código 455", "HTTP 430": what said so, when busy
    // With network_lost: a proxy asked for a user and password; already logged.
    bool proxy_refused = false;
};

struct PollRules {
    std::chrono::milliseconds limit;  // the first query goes out even when it is 0
    bool end_when_forgotten = false;
    // When set, answers that the service cannot serve now, for this long, end the wait.
    std::optional<std::chrono::milliseconds> busy_wait = std::nullopt;
    // Done before each wait between queries (other work of the run that is due); may be
    // empty.
    std::function<void()> between_queries = {};
};

// Queries the task at once and then every poll interval until it succeeds or fails, the
// limit passes or the stop flag is set; a wait ends the moment the flag is set. A query
// that finds no way to the service, times out or meets a gateway's error page asks whether
// the service answers at all; when it does not, the outage is waited out and the limit
// moves by the time the service was away. A proxy asking for a password ends it as
// network_lost.
TaskOutcome poll_task(const RunTools& run, const std::string& task_id, PollRules rules);

// A status answer saying plainly that the task does not exist: HTTP 404 or 410, or 404 in
// the body's "code". Every other refusal (the key, the pace, credits, maintenance) says
// nothing about the task.
bool says_task_unknown(const StatusAnswer& answer);

// Whether a status answer lets the service serve anyone now. A refusal names what says it
// cannot (maintenance, 455, or its rate limits, 405 and 430), as HTTP status or body code.
Status service_can_serve(const StatusAnswer& answer);

}  // namespace morvesk
