#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/run/event_queue.h"
#include "engine/run/stop_flag.h"
#include "engine/service/api_config.h"
#include "engine/service/timings.h"
#include "engine/run/conversion_choice.h"

namespace morvesk::ui {

// What one run is asked to do, checked and clamped by the window before it starts.
struct RunInputs {
    std::string api_key;
    std::filesystem::path folder;
    int total = 1;
    int batch = 1;
    std::string base_url;  // the service's address, chosen at Start
    Timings timings;
    std::string model = std::string(DEFAULT_MODEL);
    ConversionChoice conversions;
};

// Everything one run needs, as copies and shared handles: the worker thread never
// reaches back into the window, which may be gone before it ends.
struct WorkerJob {
    RunInputs inputs;
    std::shared_ptr<EventQueue> events;
    std::shared_ptr<StopFlag> stop;
    // Cleared just before the "done" item is put, so the window never sees a run as
    // alive after handling that item.
    std::shared_ptr<std::atomic<bool>> running;
    // Songs of earlier runs noted here are recovered before the run; empty: no journal.
    std::filesystem::path journal_file;
};

// The worker's whole life: recovery and the run, then the one "done" item that ends it for
// the window, whatever the work threw. `work` fills in what it saved; its status is set here.
void run_worker(const std::function<void(DoneEvent& done)>& work, EventQueue& events, const StopFlag& stop,
                std::atomic<bool>& running);

// The whole body of the worker thread.
void run_job(const WorkerJob& job);

}  // namespace morvesk::ui
