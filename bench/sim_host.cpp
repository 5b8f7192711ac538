// The simulator in a process of its own, with big files to fetch: prints the base URL,
// then one URL per --blob, and serves until SIGTERM or SIGINT.
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "simulator/simulator.h"

int main(int argc, char** argv)
{
    morvesk::sim::Options options;
    std::vector<std::size_t> blobs;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--blob") {
            blobs.push_back(std::stoull(value));
        } else if (flag == "--task-seconds") {
            options.task_duration = std::chrono::milliseconds(std::llround(std::stod(value) * 1000));
        } else if (flag == "--versions") {
            options.versions = std::stoi(value);
        } else if (flag == "--key") {
            options.api_key = value;
        } else {
            std::cerr << "bench_sim_host: unknown option " << flag << "\n";
            return 2;
        }
    }

    // Blocked before any server thread exists, so only sigwait sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    morvesk::sim::Simulator simulator(options);
    std::cout << simulator.base_url() << "\n";
    for (std::size_t bytes : blobs) std::cout << simulator.add_blob(bytes) << "\n";
    std::cout.flush();
    int received = 0;
    sigwait(&signals, &received);
    simulator.stop();
    return 0;
}
