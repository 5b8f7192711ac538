#include "ui/app/worker.h"

#include <exception>
#include <optional>
#include <utility>

#include "engine/storage/journal.h"
#include "engine/service/suno_client.h"
#include "engine/run/recovery.h"

namespace morvesk::ui {

void run_worker(const std::function<void()>& work, EventQueue& events, const StopFlag& stop,
                std::atomic<bool>& running)
{
    try {
        work();
    } catch (const std::exception& error) {
        // An escaping exception would end the process and leave the window waiting for
        // a run that never reports its end.
        events.put(LogEvent{std::string("Error inesperado: ") + error.what()});
    }
    std::string status = stop.is_set() ? "Proceso detenido" : "Proceso finalizado";
    running.store(false);
    events.put(DoneEvent{std::move(status)});
}

void run_job(const WorkerJob& job)
{
    const std::shared_ptr<EventQueue> events = job.events;
    LogSink log = [events](const std::string& line) { events->put(LogEvent{line}); };
    ProgressSink progress = [events](int done, int total) {
        events->put(ProgressEvent{done, total});
    };
    run_worker(
        [&] {
            SunoClient client(job.api_key, log, job.base_url, job.timings);
            std::optional<Journal> journal;
            if (!job.journal_file.empty()) {
                journal.emplace(job.journal_file, log, [stop = job.stop] { return stop->is_set(); });
                // The counters and bars belong to the new run: recovery only logs.
                const RecoveryResult recovered = recover_earlier_songs(client, *journal, log, *job.stop, job.timings,
                                                                       WhenNonePending::stay_silent);
                // The service stayed away past the bound: the run would only wait as long again.
                if (recovered.network_lost) {
                    return;
                }
            }
            Generator generator(std::move(client), job.folder, job.total, job.batch, log, progress,
                                *job.stop, job.timings, journal ? &*journal : nullptr);
            generator.run();
        },
        *events, *job.stop, *job.running);
}

}  // namespace morvesk::ui
