#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "engine/storage/journal.h"
#include "engine/service/status_record.h"
#include "engine/service/suno_client.h"
#include "engine/text/sinks.h"
#include "engine/run/conversion_choice.h"
#include "engine/run/run_observer.h"
#include "engine/run/run_summary.h"
#include "engine/run/run_tools.h"
#include "engine/run/stop_flag.h"
#include "engine/service/timings.h"

namespace morvesk {

// One run of bulk generation, on the worker thread. With a journal, every accepted song is
// noted there before it is announced and marked done once finished, so that a song this
// run does not finish can be recovered later. Versions whose download failed are tried
// once more before the run's last lines.
class Generator {
public:
    Generator(SunoClient client, std::filesystem::path output, int total, int batch_size,
              LogSink log, ProgressSink progress, const StopFlag& stop, Timings timings = {},
              Journal* journal = nullptr);
    // The same, the log, progress, network wait and time left taken from one observer, and
    // the paid extras asked for beside every saved version.
    Generator(SunoClient client, std::filesystem::path output, int total, int batch_size,
              const RunObserver& observer, const StopFlag& stop, Timings timings = {},
              Journal* journal = nullptr, ConversionChoice conversions = {});

    std::optional<StatusRecord> wait_for_song(const std::string& task_id);
    RunSummary run();
    // What the run's steps share, referring to this generator's fields.
    RunTools tools();

    SunoClient client;
    std::filesystem::path output;
    int total;
    int batch_size;
    LogSink log;
    ProgressSink progress;
    const StopFlag& stop;
    Timings timings;
    Journal* journal;  // may be null: nothing is noted

private:
    // Told to a front end besides the log; may stay empty.
    RunObserver::NetworkWait network_wait_;
    RunObserver::TimeLeft time_left_;
    // None by default.
    ConversionChoice conversions_;
    // Done between the queries of a song's wait; set by run().
    std::function<void()> between_queries_;
    // Set when an outage outlasted its bound: no further song is sent or waited for.
    bool network_lost_ = false;
    // With network_lost_: it was a proxy asking for a password, not the service.
    bool proxy_refused_ = false;
};

}  // namespace morvesk
