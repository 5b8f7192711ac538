// Wall time of a run with both paid extras (a WAV and the voice and instrumental of every
// version) beside the same run without them, against the simulator on threads of its own.
// Songs take `--task-ms` to be made and a conversion one query; the run polls every
// `--poll-ms`, so the extras' own time is about one poll interval after the last version.
#include <cstdio>
#include <iostream>
#include <string>

#include "bench_util.h"
#include "engine/run/generator.h"
#include "engine/run/stop_flag.h"
#include "engine/service/suno_client.h"
#include "simulator/simulator.h"

namespace {

struct Measured {
    double wall_s = 0;
    int saved = 0;
    int songs = 0;
};

Measured one_run(int songs, int poll_ms, int task_ms, morvesk::ConversionChoice choice)
{
    morvesk::sim::Options options;
    options.api_key = "bench-key";
    options.versions = 2;
    options.task_duration = std::chrono::milliseconds(task_ms);
    options.audio_seconds = 1.0;
    options.conversion_polls = 1;
    morvesk::sim::Simulator simulator(options);
    morvesk::Timings timings = bench::zero_pauses();
    timings.poll_interval = std::chrono::milliseconds(poll_ms);
    bench::TempDir dir;
    Measured measured;
    const auto log = [&measured](const std::string& line) {
        if (line.starts_with("Guardada: ")) ++measured.saved;
    };
    morvesk::StopFlag stop;
    const morvesk::RunObserver observer{.log = log,
                                        .progress = [&](int done, int) { measured.songs = done; },
                                        .network_wait = {},
                                        .time_left = {},
                                        .summary = {}};
    morvesk::Generator generator(morvesk::SunoClient(options.api_key, log, simulator.base_url(), timings), dir.path(),
                                 songs, 20, observer, stop, timings, nullptr, choice);
    const auto start = std::chrono::steady_clock::now();
    generator.run();
    measured.wall_s = bench::seconds_since(start);
    return measured;
}

}  // namespace

int main(int argc, char** argv)
{
    int songs = 40;
    int poll_ms = 1000;
    int task_ms = 3000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--songs") songs = std::stoi(argv[i + 1]);
        if (flag == "--poll-ms") poll_ms = std::stoi(argv[i + 1]);
        if (flag == "--task-ms") task_ms = std::stoi(argv[i + 1]);
    }
    const Measured plain = one_run(songs, poll_ms, task_ms, {});
    const Measured extras = one_run(songs, poll_ms, task_ms, {true, true});
    if (plain.songs != songs || extras.songs != songs || plain.saved != 2 * songs || extras.saved != 8 * songs) {
        std::cerr << "run incomplete: " << plain.songs << "/" << extras.songs << " songs, " << plain.saved << "/"
                  << extras.saved << " files\n";
        return 1;
    }
    std::printf("%d songs, 2 versions each, a poll every %d ms, songs made in %d ms\n", songs, poll_ms, task_ms);
    std::printf("  without extras: %.2f s wall, %d files\n", plain.wall_s, plain.saved);
    std::printf("  WAV and stems:  %.2f s wall, %d files (+%.2f s; one poll interval is %.2f s)\n", extras.wall_s,
                extras.saved, extras.wall_s - plain.wall_s, poll_ms / 1000.0);
    return 0;
}
