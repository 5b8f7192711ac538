#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace morvesk::test {

// What wait() returns for a child ended by kill(): 128 + SIGKILL, as a POSIX shell says.
inline constexpr int KILLED_EXIT_CODE = 137;

// A way a user or the system asks a console program to stop.
struct StopSignal {
    int number;
    const char* name;
};
// Every such way on this platform, for ChildProcess::signal.
std::vector<StopSignal> stop_signals();

// A program run with its output captured in a file, so a test can read it while it runs.
class ChildProcess {
public:
    // An empty value in env_changes removes the variable.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env_changes,
                 const std::filesystem::path& output_file);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    std::string output() const;
    // True once the output holds the text, false when the bound passed first.
    bool wait_for_output(const std::string& text, std::chrono::seconds bound) const;
    // The signal on POSIX; on Windows any number sends Ctrl-Break to the child's group,
    // the console's own form of an interrupt.
    void signal(int number) const;
    // Ends the child at once, the way a crash or a power cut would.
    void kill() const;
#ifdef _WIN32
    // What logging off tells the child's windows; false when it has none within the bound.
    bool end_session(std::chrono::seconds bound) const;
#endif
    // The exit code, or -1 when the bound passed (the child is then killed).
    int wait(std::chrono::seconds bound);

private:
    struct Running;  // the platform's process handle
    std::unique_ptr<Running> running_;
    std::filesystem::path output_file_;
};

}  // namespace morvesk::test
