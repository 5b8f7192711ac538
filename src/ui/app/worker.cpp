#include "ui/app/worker.h"

#include <exception>
#include <utility>

#include "engine/music_api.h"

namespace morvesk::ui {

void run_worker(Generator& generator, EventQueue& events, const StopFlag& stop,
                std::atomic<bool>& running)
{
    try {
        generator.run();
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
    SunoClient client(job.api_key, log, job.base_url, job.timings);
    Generator generator(std::move(client), job.folder, job.total, job.batch, log, progress,
                        *job.stop, job.timings);
    run_worker(generator, *events, *job.stop, *job.running);
}

}  // namespace morvesk::ui
