/*
 * Declares the batch runner; its members are public, and the free helpers in generator.cpp work on
 * them directly.
 */
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/music_api.h"
#include "engine/sinks.h"
#include "engine/stop_flag.h"
#include "engine/timings.h"

namespace morvesk {

// One run of bulk generation, on the worker thread.
class Generator {
public:
    Generator(SunoClient client, std::filesystem::path output, int total, int batch_size,
              LogSink log, ProgressSink progress, const StopFlag& stop, Timings timings = {});

    std::optional<nlohmann::json> wait_for_song(const std::string& task_id);
    void run();

    SunoClient client;
    std::filesystem::path output;
    int total;
    int batch_size;
    LogSink log;
    ProgressSink progress;
    // Held by reference, so the flag must outlive the generator; setting it ends the run early.
    const StopFlag& stop;
    Timings timings;
};

}  // namespace morvesk
