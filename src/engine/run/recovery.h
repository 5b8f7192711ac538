#pragma once

#include <chrono>
#include <vector>

#include "engine/run/run_tools.h"
#include "engine/storage/journal.h"
#include "engine/service/suno_client.h"
#include "engine/text/sinks.h"
#include "engine/run/stop_flag.h"
#include "engine/service/timings.h"

namespace morvesk {

// A task still unfinished this long after its submission is given up; the service keeps
// its files 15 days.
inline constexpr std::chrono::hours FORGET_AFTER{24 * 14};

struct RecoveryResult {
    int songs = 0;         // songs with at least one file saved now
    int files = 0;         // files saved now
    bool settled = true;   // every song saved in full, failed for good or given up
    bool stopped = false;  // the stop flag was set when the recovery ended, once begun
    bool network_lost = false;  // the service stayed out of reach past the outage bound
    // Creations a program now gone sent without noting their answer: maybe made and paid
    // for, never asked for again.
    int answers_lost = 0;
};

// Polls and downloads claimed songs one after the other, as a run does, each into the
// folders of the run that submitted it, and marks each finished one done in the journal.
// Stops after the song in hand when the stop flag is set, and when an outage outlasts its
// bound. `network_wait` is told when an outage is waited out. Needs the journal: without
// one nothing is recovered and the result is unsettled.
RecoveryResult recover_songs(const RunTools& tools, const std::vector<PendingSong>& songs);

// Whether a recovery that finds no song pending says so.
enum class WhenNonePending { say_so, stay_silent };

// Before a run, or on its own: says once each creation an earlier run sent without
// noting its answer, then takes the songs earlier runs left pending and no live
// program owns, and recovers them. A journal that cannot be read is told in one line; the
// recovery then never begins and is unsettled.
RecoveryResult recover_earlier_songs(const RunTools& tools, WhenNonePending when_none);

}  // namespace morvesk
