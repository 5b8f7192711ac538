#pragma once

#include <chrono>
#include <vector>

#include "engine/storage/journal.h"
#include "engine/service/suno_client.h"
#include "engine/text/sinks.h"
#include "engine/run/stop_flag.h"
#include "engine/service/timings.h"

namespace morvesk {

// A task still unfinished this long after its submission is given up.
inline constexpr std::chrono::hours FORGET_AFTER{24 * 7};

struct RecoveryResult {
    int songs = 0;         // songs with at least one file saved now
    int files = 0;         // files saved now
    bool settled = true;   // every song saved in full, failed for good or given up
};

// Polls and downloads claimed songs one after the other, as a run does, each into the
// folders of the run that submitted it, and marks each finished one done in the journal.
// Stops after the song in hand when the stop flag is set.
RecoveryResult recover_songs(SunoClient& client, Journal& journal, const std::vector<PendingSong>& songs,
                             const LogSink& log, const StopFlag& stop, const Timings& timings);

}  // namespace morvesk
