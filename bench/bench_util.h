#pragma once

#include "engine/service/timings.h"
#include "support/temp_dir.h"
// Small helpers shared by the benchmarks: CPU and memory figures, child processes, scratch folders.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

struct Cpu {
    double user_ms = 0;
    double sys_ms = 0;
    double total_ms() const { return user_ms + sys_ms; }
};

Cpu process_cpu();  // RUSAGE_SELF
Cpu thread_cpu();   // RUSAGE_THREAD: the calling thread only
Cpu operator-(const Cpu& a, const Cpu& b);
long peak_rss_kib();  // ru_maxrss of this process

double seconds_since(std::chrono::steady_clock::time_point start);
double median(std::vector<double> values);
std::string fixed(double value, int decimals = 2);

// A journal of `records` lines left by a program gone: each song submitted and, but for
// every tenth, done.
std::string journal_text(std::size_t records);

// A program beside this one (the build's bin folder).
std::filesystem::path sibling(const std::string& name);

// A child process that dies with us (PR_SET_PDEATHSIG) and whose CPU and peak RSS we
// collect on wait.
class Child {
public:
    // Inherits our stderr; stdout is a pipe when capture_stdout, else inherited.
    Child(const std::vector<std::string>& argv, bool capture_stdout,
          const std::vector<std::string>& extra_env = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // One line of the child's stdout without its newline; throws after `timeout`.
    std::string read_line(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // All remaining stdout, until the child closes it.
    std::string read_rest();
    // SIGTERM (unless already exited), then reaps it. Returns the exit status.
    int stop();
    // Waits for the child to end by itself.
    int wait();
    pid_t pid() const { return pid_; }
    Cpu cpu() const { return cpu_; }
    long peak_rss_kib() const { return rss_kib_; }

private:
    int reap();

    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
    Cpu cpu_;
    long rss_kib_ = 0;
    bool reaped_ = false;
};

// Runs a program to completion; CPU and RSS come from wait4.
struct Finished {
    int status = 0;
    double wall_s = 0;
    Cpu cpu;
    long peak_rss_kib = 0;
};
Finished run_program(const std::vector<std::string>& argv);

// No pauses at all, and time-outs that only catch a hang.
inline morvesk::Timings zero_pauses()
{
    morvesk::Timings timings;
    timings.submit_pause = timings.retry_pause = timings.poll_interval = std::chrono::milliseconds(0);
    timings.deadline = std::chrono::seconds(60);
    timings.create_timeout = timings.status_timeout = timings.download_timeout = std::chrono::seconds(10);
    return timings;
}

using TempDir = morvesk::test::TempDir;

// Sum of regular file sizes under a folder, and their number.
struct Tree {
    std::uintmax_t bytes = 0;
    std::size_t files = 0;
};
Tree tree_size(const std::filesystem::path& folder);

}  // namespace bench
