// SunoClient::download against the curl command line, fetching the same big file from the
// simulator (in its own process), alternately. Prints median throughput of each and the ratio.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "engine/service/suno_client.h"

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    std::size_t mib = 256;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--mib") mib = std::stoul(argv[i + 1]);
        if (flag == "--rounds") rounds = std::stoi(argv[i + 1]);
    }
    // Shifting by 20 turns MiB into bytes: 256 becomes 268435456.
    const std::size_t bytes = mib << 20;

    bench::TempDir dir;
    bench::Child host({bench::sibling("bench_sim_host").string(), "--blob", std::to_string(bytes)}, true);
    // The host prints its base URL first and the blob's URL second, so these two reads must keep
    // this order.
    const std::string base = host.read_line();
    const std::string url = host.read_line();

    std::string last_error;
    morvesk::Timings timings;
    timings.download_timeout = std::chrono::seconds(30);
    morvesk::SunoClient client("unused", [&](const std::string& line) { last_error = line; }, base, timings);

    const fs::path engine_file = dir.path() / "engine.bin";
    const fs::path curl_file = dir.path() / "curl.bin";
    std::vector<double> engine_mibs, curl_mibs, engine_cpu, curl_cpu;

    // Removing the old file makes each round create it afresh. CPU is taken for the whole process,
    // so work on any helper thread counts, while the server's work, in its own process, does not.
    const auto run_engine = [&] {
        fs::remove(engine_file);
        const auto cpu0 = bench::process_cpu();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = client.download(url, engine_file).ok();
        const double wall = bench::seconds_since(start);
        const auto cpu = bench::process_cpu() - cpu0;
        // The size is looked up only after a successful download, since file_size throws when the
        // file is missing.
        if (!ok || fs::file_size(engine_file) != bytes) {
            std::cerr << "engine download failed: " << last_error << "\n";
            std::exit(1);
        }
        // 256 MiB in 0.5 s is recorded as 512 MiB/s.
        engine_mibs.push_back(mib / wall);
        engine_cpu.push_back(cpu.total_ms());
    };
    const auto run_curl = [&] {
        fs::remove(curl_file);
        // The wall time and CPU of this side include starting the curl process, which the engine's
        // side has no counterpart for.
        const auto done = bench::run_program({"curl", "-s", "-o", curl_file.string(), url});
        // Without its fail option curl exits with 0 even when the server answers with an HTTP
        // error, so the size comparison is what catches an error page saved as the file.
        if (!WIFEXITED(done.status) || WEXITSTATUS(done.status) != 0 || fs::file_size(curl_file) != bytes) {
            std::cerr << "curl failed\n";
            // std::exit does not run the destructors of main's locals, so the host is ended by its
            // parent-death signal rather than by Child's destructor.
            std::exit(1);
        }
        curl_mibs.push_back(mib / done.wall_s);
        curl_cpu.push_back(done.cpu.total_ms());
    };

    for (int round = 0; round < rounds; ++round) {
        // Alternating who goes first evens out page-cache and frequency effects.
        if (round % 2 == 0) {
            run_engine();
            run_curl();
        } else {
            run_curl();
            run_engine();
        }
        std::printf("  round %d: engine %7.1f MiB/s (%5.0f ms CPU)   curl %7.1f MiB/s (%5.0f ms CPU)\n", round + 1,
                    engine_mibs.back(), engine_cpu.back(), curl_mibs.back(), curl_cpu.back());
    }
    host.stop();

    const double engine = bench::median(engine_mibs);
    const double curl = bench::median(curl_mibs);
    // The goal is tested on the unrounded ratio: 0.8996 prints as 0.900 and still counts as
    // MISSED.
    const double ratio = engine / curl;
    std::printf("download %zu MiB, %d rounds each, medians:\n", mib, rounds);
    std::printf("  engine (SunoClient::download): %.1f MiB/s, %.0f ms CPU\n", engine, bench::median(engine_cpu));
    std::printf("  curl command line:             %.1f MiB/s, %.0f ms CPU\n", curl, bench::median(curl_cpu));
    std::printf("  ratio engine/curl: %.3f  (goal >= 0.90: %s)\n", ratio, ratio >= 0.90 ? "MET" : "MISSED");
    return 0;
}
