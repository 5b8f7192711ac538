/*
 * Runs the simulator as a separate program and checks its command line, its first line of output,
 * its exit codes and its handling of signals. Program spawns it and holds the reading end of its
 * stdout. A test that talks to the server must read the first line beforehand, since that is where
 * the address comes from, and then ends the program and compares the exit code.
 */
#include "sim_client.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; it is passed on so that the child inherits the
// environment.
extern char** environ;

namespace morvesk::sim::test {
namespace {

// The simulator program with its stdout on a pipe; killed and reaped at the end.
class Program {
public:
    explicit Program(std::vector<std::string> args) {
        args.insert(args.begin(), MORVESK_SIMULATOR_EXE);
        int fds[2];
        // Both members are still -1 here, so the destructor has nothing to kill or close.
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> argv;
        // The pointers lead into the strings of args, which must not change or go away before the
        // spawn call returns.
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent has to drop its copy of the writing end. Otherwise the pipe would stay open
        // after the child exits, and first_line would wait for its timeout instead of seeing the
        // end.
        close(fds[1]);
        out_ = fds[0];
    }
    ~Program() {
        if (pid_ > 0) {
            // SIGKILL cannot be caught or ignored, so the wait that follows does not hang on a
            // program that ignores other signals.
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The first line on stdout, waiting at most the bound.
    std::optional<std::string> first_line(int bound_ms = 20000) {
        std::string line;
        char c = 0;
        for (;;) {
            pollfd ready{out_, POLLIN, 0};
            // Reading byte by byte leaves whatever follows the newline in the pipe. A timeout, the
            // end of output and a read error all give nullopt, and a partial line is dropped.
            if (poll(&ready, 1, bound_ms) <= 0 || read(out_, &c, 1) != 1) return std::nullopt;
            if (c == '\n') return line;
            line += c;
        }
    }

    // Sends the signal and answers the exit code.
    int end_with(int signal) {
        kill(pid_, signal);
        return wait_exit();
    }
    int wait_exit() {
        int status = 0;
        waitpid(pid_, &status, 0);
        // Forgets the reaped process, so the destructor cannot signal a number the system may have
        // given to another one.
        pid_ = -1;
        // Death by a signal gives -1, so it cannot be mistaken for a normal exit with 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

TEST(SimulatorProgram, PrintsItsAddressServesAndEndsOnSignal) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        Program program({"--key", "secret", "--task-seconds", "0", "--versions", "3", "--audio-seconds", "0.5"});
        const auto url = program.first_line();
        ASSERT_TRUE(url);
        ASSERT_TRUE(url->starts_with("http://127.0.0.1:")) << *url;
        Api api(*url, "secret");
        const std::string id = api.new_task();
        ASSERT_FALSE(id.empty());
        EXPECT_EQ(audio_urls(api.record(id)).size(), 3u);
        EXPECT_EQ(program.end_with(signal), 0);
    }
}

TEST(SimulatorProgram, FaultOptionsTakeKebabCaseNames) {
    Program program({"--fault-rate", "1", "--faults", "too-many-requests"});
    const auto url = program.first_line();
    ASSERT_TRUE(url);
    EXPECT_EQ(Api(*url, "demo-key").status("x")->status, 429);
    EXPECT_EQ(program.end_with(SIGTERM), 0);
}

TEST(SimulatorProgram, GoesAwayAndComesBackOnItsPort) {
    Program program({"--away-after", "0", "--away-for", "1"});
    const auto url = program.first_line();
    ASSERT_TRUE(url);
    httplib::Client client(*url);
    client.set_connection_timeout(5);
    // Any HTTP answer counts as being there, whatever its status. The program must first be seen
    // gone and only then back, so the order of the two waits matters.
    EXPECT_TRUE(morvesk::test::wait_until([&] { return !client.Get("/api/v1/generate/credit"); }));
    EXPECT_TRUE(morvesk::test::wait_until([&] { return static_cast<bool>(client.Get("/api/v1/generate/credit")); }));
    EXPECT_EQ(program.end_with(SIGTERM), 0);
}

TEST(SimulatorProgram, RefusesBadArguments) {
    const std::vector<std::vector<std::string>> cases{
        {"--faults", "stall"}, {"--faults", "audio-404,"}, {"--versions"}, {"--colour", "red"}, {"--versions", "many"},
        {"--away-after", "-1"}, {"--away-for", "soon"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front());
        Program program(args);
        // No line on stdout means that no address was announced; the exit code 2 then marks the
        // refusal.
        EXPECT_EQ(program.first_line(), std::nullopt);
        EXPECT_EQ(program.wait_exit(), 2);
    }
    Program help({"--help"});
    EXPECT_EQ(help.first_line(), "Usage: morvesk-simulator [options]");
    EXPECT_EQ(help.wait_exit(), 0);
}

}  // namespace
}  // namespace morvesk::sim::test
