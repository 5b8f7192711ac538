#include "ui/app/worker.h"

#include <chrono>
#include <exception>
#include <optional>
#include <utility>

#include "engine/storage/journal.h"
#include "engine/service/suno_client.h"
#include "engine/run/recovery.h"
#include "ui/desktop/stay_awake.h"

namespace morvesk::ui {

void run_worker(const std::function<void(DoneEvent& done)>& work, EventQueue& events, const StopFlag& stop,
                std::atomic<bool>& running)
{
    DoneEvent done;
    try {
        work(done);
    } catch (const std::exception& error) {
        // An escaping exception would end the process and leave the window waiting for
        // a run that never reports its end.
        events.put(LogEvent{std::string("Error inesperado: ") + error.what()});
        done.songs_missing = true;
    }
    done.status = stop.is_set() ? "Proceso detenido" : "Proceso finalizado";
    if (stop.is_set()) done.end = RunEnd::stopped;
    running.store(false);
    events.put(std::move(done));
}

void run_job(const WorkerJob& job)
{
    const std::shared_ptr<EventQueue> events = job.events;
    LogSink log = [events](const std::string& line) { events->put(LogEvent{line}); };
    ProgressSink progress = [events](int done, int total) {
        events->put(ProgressEvent{done, total});
    };
    // For the recovery's wait as well as the run's.
    NetworkWaitSink network_wait = [events](bool waiting) { events->put(NetworkWaitEvent{waiting}); };
    run_worker(
        [&](DoneEvent& done) {
            done.requested = job.total;
            done.songs_missing = true;  // until the run says otherwise
            // Asked for beside the job, never in its way; let go when the job ends.
            const desktop::StayAwake awake(log);
            SunoClient client(job.api_key, log, job.base_url, job.timings);
            client.model = job.model;
            std::optional<Journal> journal;
            if (!job.journal_file.empty()) {
                journal.emplace(job.journal_file, log, [stop = job.stop] { return stop->is_set(); });
                // The counters and bars belong to the new run: recovery only logs.
                const RecoveryResult recovered = recover_earlier_songs(client, *journal, log, *job.stop, job.timings,
                                                                       WhenNonePending::stay_silent, network_wait);
                // The service stayed away past the bound: the run would only wait as long again.
                if (recovered.network_lost) {
                    done.end = RunEnd::network_lost;
                    journal.reset();
                    done.songs_left_pending = Journal(job.journal_file).count_free();
                    return;
                }
            }
            RunSummary summary;
            {
                Generator generator(std::move(client), job.folder, job.total, job.batch, log, progress,
                                    *job.stop, job.timings, journal ? &*journal : nullptr);
                generator.network_wait = network_wait;
            generator.conversions = job.conversions;
                generator.time_left = [events](std::chrono::minutes left) {
                    events->put(TimeLeftEvent{static_cast<int>(left.count())});
                };
                summary = generator.run();
            }
            done.saved = summary.songs_done;
            done.requested = summary.requested;
            done.songs_missing = !summary.all_saved();
            done.end = summary.end;
            if (journal) {
                // Counted once this run no longer owns its songs, as the next start counts them.
                journal.reset();
                done.songs_left_pending = Journal(job.journal_file).count_free();
            }
        },
        *events, *job.stop, *job.running);
}

}  // namespace morvesk::ui
