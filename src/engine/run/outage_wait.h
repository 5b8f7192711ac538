#pragma once

#include <chrono>

#include "engine/run/run_observer.h"
#include "engine/service/stop_signal.h"
#include "engine/service/suno_client.h"

namespace morvesk {

enum class OutageEnd {
    not_away,  // the service answered the first probe: what failed was no outage
    back,      // the service answers again
    stopped,   // the stop was asked
    too_long,  // the outage outlasted the bound; already logged
};

struct OutageWaited {
    OutageEnd end = OutageEnd::not_away;
    std::chrono::milliseconds away{0};  // measured on a steady clock
};

// Called when an exchange found no way to the service. Probes it at once; when it is away,
// says so once, tells `waiting` (true, then false at the end), and probes every
// `outage_probe_interval` until it answers, the stop is asked or `outage_limit` passes.
// The client gives the log and the timings. `known_away`: the caller's own request just
// heard nothing at all, so the first probe is skipped.
OutageWaited wait_out_outage(SunoClient& client, const StopSignal& stop, const RunObserver::NetworkWait& waiting,
                             bool known_away = false);

}  // namespace morvesk
