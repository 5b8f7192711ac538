#include "ui/app/worker.h"

#include <exception>
#include <utility>

#include "engine/run/run.h"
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
    const RunObserver observer = RunObserver::telling([events](RunEvent event) { events->put(std::move(event)); });
    run_worker(
        [&](DoneEvent& done) {
            const RunInputs& inputs = job.inputs;
            done.requested = inputs.total;
            done.songs_missing = true;  // until the run says otherwise
            // Asked for beside the job, never in its way; let go when the job ends.
            const desktop::StayAwake awake(observer.log);
            Run run({.api_key = inputs.api_key,
                     .base_url = inputs.base_url,
                     .model = inputs.model,
                     .timings = inputs.timings,
                     .journal_file = job.journal_file},
                    observer, *job.stop);
            // The counters and bars belong to the new run: recovery only logs.
            const RecoveryResult recovered = run.recover(WhenNonePending::stay_silent);
            if (recovered.network_lost) {
                // The service stayed away past the bound: the run would only wait as long again.
                done.end = RunEnd::network_lost;
            } else {
                const RunSummary summary =
                    run.generate({.output = inputs.folder, .total = inputs.total, .batch = inputs.batch,
                                  .conversions = inputs.conversions});
                done.saved = summary.songs_done;
                done.requested = summary.requested;
                done.songs_missing = !summary.all_saved();
                done.end = summary.end;
            }
            // Counted once this run no longer owns its songs, as the next start counts them.
            done.songs_left_pending = run.close_journal().value_or(0);
        },
        *events, *job.stop, *job.running);
}

}  // namespace morvesk::ui
