#pragma once

#include "engine/run/run_observer.h"
#include "engine/run/stop_flag.h"
#include "engine/service/suno_client.h"
#include "engine/service/timings.h"
#include "engine/storage/journal.h"
#include "engine/text/sinks.h"

namespace morvesk {

// What the steps of a run or a recovery share, handed down as one value; it refers to
// what its owner keeps alive for the whole run.
struct RunTools {
    SunoClient& client;
    Journal* journal;  // may be null: nothing is noted
    const LogSink& log;
    const StopFlag& stop;
    const Timings& timings;
    const RunObserver::NetworkWait& network_wait;
};

}  // namespace morvesk
