/*
 * Runs the child with fork and execv, and collects it with waitpid. The process id is the shared
 * state: it is positive while there is a child to signal or reap, and -1 otherwise. Killing does
 * not reap, so wait can still report how the child ended.
 */
#include "support/child_process.h"

#include <csignal>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morvesk::test {

std::vector<StopSignal> stop_signals()
{
    return {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
}

struct ChildProcess::Running {
    pid_t pid = -1;
};

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env_changes,
                           const std::filesystem::path& output_file)
    : running_(std::make_unique<Running>()), output_file_(output_file)
{
    // Copied before the fork; the argv pointers made in the child point into these strings, which
    // must last until execv.
    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    running_->pid = fork();
    if (running_->pid != 0) return;
    // Child: only async-signal-safe work would be strictly right here, but the test
    // process is single-threaded at this point in practice and exec follows at once.
    for (const auto& [name, value] : env_changes) {
        if (value.empty()) unsetenv(name.c_str());
        else setenv(name.c_str(), value.c_str(), 1);
    }
    const int fd = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    // Both streams share one file offset, so their output is interleaved rather than overwritten.
    dup2(fd, STDERR_FILENO);
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only if execv fails. 127 is the shell's code for a command it cannot find, and _exit
    // skips the exit handlers inherited from the test process.
    _exit(127);
}

ChildProcess::~ChildProcess()
{
    if (running_->pid > 0) {
        ::kill(running_->pid, SIGKILL);
        // Reaps the killed child, which would otherwise remain as a zombie.
        waitpid(running_->pid, nullptr, 0);
    }
}

void ChildProcess::signal(int number) const
{
    if (running_->pid > 0) ::kill(running_->pid, number);
}

void ChildProcess::kill() const
{
    signal(SIGKILL);
}

int ChildProcess::wait(std::chrono::seconds bound)
{
    const auto until = std::chrono::steady_clock::now() + bound;
    while (running_->pid > 0) {
        int status = 0;
        const pid_t done = waitpid(running_->pid, &status, WNOHANG);
        if (done == running_->pid) {
            // Once reaped, the id may be given to another process, so it is forgotten before
            // anything can signal it.
            running_->pid = -1;
            // A child ended by SIGKILL gives 128 + 9 = 137, which is KILLED_EXIT_CODE.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= until) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

}  // namespace morvesk::test
