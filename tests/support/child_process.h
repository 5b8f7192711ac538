#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace morvesk::test {

// A program run with its output captured in a file, so a test can read it while it runs.
class ChildProcess {
public:
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env_changes,
                 const std::filesystem::path& output_file);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    std::string output() const;
    // True once the output holds the text, false when the bound passed first.
    bool wait_for_output(const std::string& text, std::chrono::seconds bound) const;
    void signal(int number) const;
    // The exit code, or -1 when the bound passed (the child is then killed).
    int wait(std::chrono::seconds bound);

private:
    pid_t pid_ = -1;
    std::filesystem::path output_file_;
};

}  // namespace morvesk::test
