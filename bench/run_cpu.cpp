// CPU the program itself spends on a 1000-song run with no pauses, the simulator running in a
// process of its own; then the CPU of downloading the same number of bytes as one file, which
// is subtracted to leave the per-song overhead. Also prints the run's peak RSS.
#include <cstdio>
#include <iostream>
#include <string>

#include "bench_util.h"
#include "engine/run/generator.h"
#include "engine/service/suno_client.h"
#include "engine/run/stop_flag.h"

int main(int argc, char** argv)
{
    int songs = 1000;
    int batch = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--songs") songs = std::stoi(argv[i + 1]);
        if (flag == "--batch") batch = std::stoi(argv[i + 1]);
    }
    const std::string key = "bench-key";
    const morvesk::Timings timings = bench::zero_pauses();
    bench::TempDir dir;

    // The run.
    bench::Child simulator({bench::sibling("morvesk-simulator").string(), "--key", key, "--task-seconds", "0",
                            "--versions", "2"},
                           true);
    const std::string base = simulator.read_line();
    int log_lines = 0;
    int saved = 0;
    int done = 0;
    // The client and the generator share this callback, so log_lines counts both. Saved files are
    // recognised only by the line's prefix; if that wording changes, the completeness check below
    // fails.
    const auto log = [&](const std::string& line) {
        ++log_lines;
        if (line.starts_with("Guardada: ")) ++saved;
    };
    morvesk::StopFlag stop;
    morvesk::Generator generator(morvesk::SunoClient(key, log, base, timings), dir.path() / "run", songs, batch,
                                 log, [&](int d, int) { done = d; }, stop, timings);
    // The simulator is already up and has printed its address, so the window covers only the run.
    // Its CPU stays out because it is another process.
    const auto cpu0 = bench::process_cpu();
    const auto start = std::chrono::steady_clock::now();
    generator.run();
    const double run_wall = bench::seconds_since(start);
    const auto run_cpu = bench::process_cpu() - cpu0;
    // Read before the baseline download, because the peak never falls and would otherwise include
    // that download too.
    const long run_rss = bench::peak_rss_kib();
    // Stopping also reaps the simulator, and its CPU figure printed further down is zero until
    // that happens.
    simulator.stop();
    const bench::Tree moved = bench::tree_size(dir.path() / "run");
    // The simulator is started with two versions per song, so 1000 songs must log 2000 saved
    // files. Change that option and this factor together. An incomplete run would make the cost
    // per song look too low.
    if (done != songs || saved != 2 * songs) {
        std::cerr << "run incomplete: " << done << " songs, " << saved << " files\n";
        return 1;
    }

    // The same bytes as one download.
    bench::Child host({bench::sibling("bench_sim_host").string(), "--blob", std::to_string(moved.bytes)}, true);
    (void)host.read_line();
    // The base URL on the first line has to be consumed to reach the blob's URL on the second.
    const std::string blob = host.read_line();
    morvesk::SunoClient client(key, log, base, timings);
    // Same process-wide clock as for the run, so the two CPU figures can be subtracted.
    const auto base_cpu0 = bench::process_cpu();
    const auto base_start = std::chrono::steady_clock::now();
    const bool fetched = client.download(blob, dir.path() / "baseline.bin").ok();
    const double base_wall = bench::seconds_since(base_start);
    const auto base_cpu = bench::process_cpu() - base_cpu0;
    host.stop();
    if (!fetched) {
        std::cerr << "baseline download failed\n";
        return 1;
    }

    const double per_song = run_cpu.total_ms() / songs;
    // With 1500 ms for the run, 100 ms for the baseline and 1000 songs, this gives 1.4 ms per
    // song. Fixed costs of the run are spread over the songs too, so a small --songs value raises
    // the figure.
    const double net = (run_cpu.total_ms() - base_cpu.total_ms()) / songs;
    std::printf("run: %d songs, %zu files, %.2f MiB, %d log lines, %.2f s wall\n", songs, moved.files,
                moved.bytes / 1048576.0, log_lines, run_wall);
    std::printf("  program CPU: %.0f ms (user %.0f, sys %.0f) = %.3f ms per song\n", run_cpu.total_ms(),
                run_cpu.user_ms, run_cpu.sys_ms, per_song);
    std::printf("  simulator process CPU (not counted): %.0f ms\n", simulator.cpu().total_ms());
    std::printf("baseline: one download of the same %.2f MiB: %.1f ms CPU, %.3f s wall\n", moved.bytes / 1048576.0,
                base_cpu.total_ms(), base_wall);
    std::printf("  CPU per song beyond the bytes moved: %.3f ms  (goal < 2 ms: %s)\n", net,
                net < 2.0 ? "MET" : "MISSED");
    std::printf("  peak RSS of the engine-only run: %ld KiB\n", run_rss);
    return 0;
}
