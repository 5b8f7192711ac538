// CPU while a run waits on a task that never finishes, with the shipped pauses (25 s between
// status queries): process CPU over a fixed window, as a percentage of one core.
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "bench_util.h"
#include "engine/run/generator.h"
#include "engine/service/suno_client.h"
#include "engine/run/stop_flag.h"

int main(int argc, char** argv)
{
    double window_s = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--seconds") window_s = std::stod(argv[i + 1]);
    }
    const std::string key = "bench-key";
    bench::TempDir dir;
    bench::Child simulator({bench::sibling("morvesk-simulator").string(), "--key", key, "--task-seconds",
                            "1000000", "--versions", "2"},
                           true);
    const std::string base = simulator.read_line();

    int submitted = 0;
    const auto log = [&](const std::string& line) {
        if (line.starts_with("Enviada: ")) ++submitted;
    };
    const morvesk::Timings timings;  // the shipped pauses
    morvesk::StopFlag stop;
    morvesk::Generator generator(morvesk::SunoClient(key, log, base, timings), dir.path(), 1, 1, log, {}, stop,
                                 timings);
    std::thread worker([&] { generator.run(); });

    // Past the submission and its 1.2 s pause, into the wait between status queries.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const auto cpu0 = bench::process_cpu();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(window_s));
    const auto cpu = bench::process_cpu() - cpu0;
    const double wall = bench::seconds_since(start);
    stop.set();
    worker.join();
    simulator.stop();
    if (submitted != 1) {
        std::cerr << "the song was not submitted\n";
        return 1;
    }

    const double percent = cpu.total_ms() / (wall * 1000.0) * 100.0;
    std::printf("idle wait: %.1f s window, %.2f ms CPU (user %.2f, sys %.2f) = %.3f%% of one core  (goal < 1%%: %s)\n",
                wall, cpu.total_ms(), cpu.user_ms, cpu.sys_ms, percent, percent < 1.0 ? "MET" : "MISSED");
    return 0;
}
