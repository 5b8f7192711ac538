/*
 * Kills a process in the middle of saving and checks that the settings still load as one complete
 * save. A forked child saves two texts by turns, a pipe reports its first success, and the parent
 * kills it after a random delay. All rounds share one settings file, so each starts from what the
 * last kill left.
 */
#include "state/settings.h"

#include <csignal>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "isolated_folders.h"

namespace morvesk::state {
namespace {

using nlohmann::json;

// Saves forever, large and small by turns; tells the parent once the first save is done.
[[noreturn]] void save_by_turns(int ready, const std::string& large, const std::string& small)
{
    for (bool big = true, first = true;; big = !big, first = false) {
        // The child leaves through _exit, so it does not run the exit handlers it inherited from
        // the test process.
        if (!save_settings(json{{"output", big ? large : small}}).ok()) {
            ::_exit(1);
        }
        if (first) {
            (void)!::write(ready, "x", 1);
            ::close(ready);
        }
    }
}

TEST(SettingsKilled, FileAlwaysHoldsOneWholeSave)
{
    test::IsolatedFolders folders;
    std::string large = "/home/usuario/";
    // Each addition is 14 bytes, so the text ends at 10,010 bytes, far longer than the small one;
    // a mixture of the two would match neither.
    while (large.size() < 10'000) {
        large += "Música nueva/";
    }
    const std::string small = "/tmp/corta";
    ASSERT_TRUE(save_settings(json{{"output", small}}).ok());

    // The fixed seed repeats the same delays, though the moment each kill lands still depends on
    // scheduling.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> delay_us(0, 20'000);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            ::close(ready[0]);
            save_by_turns(ready[1], large, small);
        }
        ::close(ready[1]);
        char byte = 0;
        // With the parent's write end closed, a child that dies before its first save gives end of
        // file here instead of a hang. The result is asserted only after waitpid, so the child is
        // always reaped first.
        const bool saving = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        ::usleep(static_cast<useconds_t>(delay_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(saving) << "the child could not save";
        // A child that stopped by itself after a failed save would show an exit code instead of
        // this signal.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        const json loaded = load_settings();
        ASSERT_TRUE(loaded.contains("output")) << loaded.dump();
        const std::string output = loaded["output"].get<std::string>();
        ASSERT_TRUE(output == large || output == small) << output.size() << " characters";
    }
}

}  // namespace
}  // namespace morvesk::state
