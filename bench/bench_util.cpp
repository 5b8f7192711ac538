/*
 * Measures CPU time, memory and wall time for the benchmarks, starts the programs they measure and
 * makes their test data. All CPU figures come from rusage, either of this process or thread or,
 * through wait4, of one child. A Child is forked with its environment and optional stdout pipe
 * prepared beforehand; its output can then be read by line or to the end. Its CPU and memory
 * figures are filled in only when stop or wait reaps it, which happens once. run_program does the
 * same for a program that just runs to its end. Failed system calls in these process helpers
 * mostly surface as std::system_error built from errno.
 */
#include "bench_util.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace bench {
namespace {

Cpu from_rusage(const rusage& usage)
{
    // 1 s and 250000 µs become 1250.0 ms.
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return Cpu{ms(usage.ru_utime), ms(usage.ru_stime)};
}

Cpu usage_of(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return from_rusage(usage);
}

// Reads errno, so call it straight after the failed call, before anything else can change it.
[[noreturn]] void fail(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

Cpu process_cpu() { return usage_of(RUSAGE_SELF); }
Cpu thread_cpu() { return usage_of(RUSAGE_THREAD); }
Cpu operator-(const Cpu& a, const Cpu& b) { return Cpu{a.user_ms - b.user_ms, a.sys_ms - b.sys_ms}; }

long peak_rss_kib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // A high-water mark, which does not fall when memory is freed: a later figure includes every
    // earlier peak.
    return usage.ru_maxrss;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sorts its own copy, so the caller's order stays. An even count averages the middle two: 4, 1, 3,
// 2 gives 2.5. No values give 0.
double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::filesystem::path sibling(const std::string& name)
{
    // The link names the running binary itself, so the result does not depend on the working
    // directory.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

Child::Child(const std::vector<std::string>& argv, bool capture_stdout,
             const std::vector<std::string>& extra_env)
{
    int pipe_fds[2] = {-1, -1};
    // Close-on-exec keeps both original ends out of the new program; otherwise it would hold the
    // read end of its own pipe.
    if (capture_stdout && ::pipe2(pipe_fds, O_CLOEXEC) != 0) fail("pipe");
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // getenv takes the first match, so an override must replace the inherited entry.
    const auto overridden = [&](const std::string& entry) {
        // The name keeps its '=', so that an override of HOME= does not also drop HOMEPAGE=.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        for (const auto& e : extra_env) {
            if (e.starts_with(name)) return true;
        }
        return false;
    };
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        if (!overridden(*e)) env_text.emplace_back(*e);
    }
    for (const auto& e : extra_env) env_text.push_back(e);
    std::vector<char*> env;
    // Pointers are taken only once env_text is complete, because adding to it could move the
    // strings.
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);

    const pid_t parent = ::getpid();
    // Everything that allocates is done before the fork. The child then makes system calls only,
    // as another thread might have held the allocator's lock when it was copied.
    pid_ = ::fork();
    if (pid_ < 0) fail("fork");
    if (pid_ == 0) {
        // A crashed or interrupted benchmark must not leave its servers behind.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, the signal would never come; a changed
        // parent id shows that case.
        if (::getppid() != parent) ::_exit(127);
        // The duplicate does not inherit close-on-exec, so stdout stays open in the new program.
        if (capture_stdout) ::dup2(pipe_fds[1], STDOUT_FILENO);
        ::execve(args[0], args.data(), env.data());
        ::_exit(127);
    }
    // The parent must give up its write end, or reading would never see the end of the output
    // after the child exits.
    if (capture_stdout) {
        ::close(pipe_fds[1]);
        out_ = pipe_fds[0];
    }
}

Child::~Child()
{
    // A child nobody waited for is terminated and reaped here; this blocks until it has ended.
    if (!reaped_ && pid_ > 0) stop();
    if (out_ >= 0) ::close(out_);
}

std::string Child::read_line(std::chrono::milliseconds timeout)
{
    // One deadline covers the whole call, however many reads a line takes.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // One read can bring several lines; those left in the buffer are returned by later calls
        // without reading again.
        if (const auto newline = buffer_.find('\n'); newline != std::string::npos) {
            std::string line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw std::runtime_error("child printed no line in time");
        pollfd p{out_, POLLIN, 0};
        // A time-out or an interrupted poll goes back to the top, where the deadline is checked.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[4096];
        const ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n == 0) throw std::runtime_error("child closed its output");
        if (n < 0 && errno != EINTR) fail("read");
        if (n > 0) buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

std::string Child::read_rest()
{
    // Begins with what read_line had read beyond its last line.
    std::string text = std::move(buffer_);
    buffer_.clear();
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("read");
        }
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
}

int Child::reap()
{
    int status = 0;
    rusage usage{};
    while (::wait4(pid_, &status, 0, &usage) < 0) {
        if (errno != EINTR) fail("wait4");
    }
    reaped_ = true;
    cpu_ = from_rusage(usage);
    rss_kib_ = usage.ru_maxrss;
    // This is the raw wait status, to be taken apart with WIFEXITED and WEXITSTATUS.
    return status;
}

int Child::stop()
{
    // Once reaped, the pid may belong to another process, so no signal is sent. A repeated call
    // returns 0, not the earlier status.
    if (reaped_) return 0;
    ::kill(pid_, SIGTERM);
    return reap();
}

int Child::wait()
{
    if (reaped_) return 0;
    return reap();
}

Finished run_program(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    // posix_spawnp searches PATH, unlike Child's execve, and returns its error instead of setting
    // errno, which fail reads.
    if (const int error = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ)) {
        errno = error;
        fail("spawn " + argv[0]);
    }
    Finished done;
    rusage usage{};
    while (::wait4(pid, &done.status, 0, &usage) < 0) {
        if (errno != EINTR) fail("wait4");
    }
    done.wall_s = seconds_since(start);
    done.cpu = from_rusage(usage);
    done.peak_rss_kib = usage.ru_maxrss;
    return done;
}

Tree tree_size(const std::filesystem::path& folder)
{
    Tree tree;
    // Links to folders are not followed, but a link to a regular file counts with its target's
    // size.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            tree.bytes += entry.file_size();
            ++tree.files;
        }
    }
    return tree;
}

std::string journal_text(std::size_t records)
{
    std::string text;
    std::size_t written = 0;
    // Songs 0, 10, 20 and so on get no done line. Five records are song 0 submitted, then songs 1
    // and 2 submitted and done. With four, the count runs out before song 2 is done, so the last
    // song can stay open too.
    for (std::size_t song = 0; written < records; ++song) {
        const std::string id = "tarea-" + std::to_string(song);
        text += R"({"record":"submitted","task_id":")" + id +
                R"(","title":"Canción de prueba","output":"/música/lote","time":1765000000,"owner":"gone"})" "\n";
        ++written;
        if (song % 10 != 0 && written < records) {
            text += R"({"record":"done","task_id":")" + id + "\"}\n";
            ++written;
        }
    }
    return text;
}

}  // namespace bench
