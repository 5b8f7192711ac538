// A generation run in a process of its own, for tests that kill it: its log goes to
// standard output line by line. With MORVESK_KILL_AFTER_PUBLISHING=n it kills itself the
// moment its n-th version got its name.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/run/version_save.h"

#include "engine/run/generator.h"
#include "engine/storage/journal.h"
#include "engine_test_support.h"
#include "soak_timings.h"

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "Usage: run_child BASE_URL OUTPUT JOURNAL TOTAL BATCH\n");
        return 2;
    }
    using namespace morvesk;
    static int kill_at = 0;
    if (const char* at = std::getenv("MORVESK_KILL_AFTER_PUBLISHING")) {
        kill_at = std::atoi(at);
        after_publishing = [](const std::filesystem::path&) {
            if (--kill_at == 0) {
#ifdef SIGKILL
                std::raise(SIGKILL);
#else
                std::_Exit(137);  // Windows has no SIGKILL: gone at once all the same, as a kill leaves it
#endif
            }
        };
    }
    const LogSink log = [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    const Timings timings = test::soak_timings();
    Journal journal(argv[3], log);
    StopFlag stop;
    Generator run(SunoClient(test::API_KEY, log, argv[1], timings), argv[2], std::atoi(argv[4]), std::atoi(argv[5]),
                  log, {}, stop, timings, &journal);
    run.run();
    return 0;
}
