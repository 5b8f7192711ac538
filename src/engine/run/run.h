#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/run/conversion_choice.h"
#include "engine/run/recovery.h"
#include "engine/run/run_observer.h"
#include "engine/run/run_summary.h"
#include "engine/run/stop_flag.h"
#include "engine/service/api_config.h"
#include "engine/service/suno_client.h"
#include "engine/service/timings.h"
#include "engine/storage/journal.h"

namespace morvesk {

// What a run is built from, besides its observer and its stop.
struct RunParts {
    std::string api_key;
    std::string base_url;
    std::string model = std::string(DEFAULT_MODEL);
    Timings timings;
    // Songs are noted here before they are sent; empty: no journal.
    std::filesystem::path journal_file;
};

// The songs one generation asks for.
struct RunOrder {
    std::filesystem::path output;
    int total = 1;
    int batch = 1;
    ConversionChoice conversions;
};

// One run's collaborators for its whole life, on the worker thread: the client, the
// journal, the stop and the observer. Both front ends build one and start it: recover
// the songs earlier runs left, then generate.
class Run {
public:
    Run(RunParts parts, RunObserver observer, const StopFlag& stop);

    bool has_journal() const { return journal_.has_value(); }
    // Songs the journal holds that no live program owns; 0 without a journal.
    std::size_t pending();
    // Without a journal nothing is recovered and the result is settled.
    RecoveryResult recover(WhenNonePending when_none);
    // The whole generation; its summary is also told to the observer.
    RunSummary generate(const RunOrder& order);
    // Lets go of the journal and counts what it still holds, as the next start counts
    // it; nothing without a journal.
    std::optional<std::size_t> close_journal();

private:
    RunParts parts_;
    RunObserver observer_;
    const StopFlag& stop_;
    SunoClient client_;
    std::optional<Journal> journal_;
};

}  // namespace morvesk
