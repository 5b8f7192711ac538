// Peak RSS of the window through a 1000-song run against the idle window, each in a
// process of its own (ru_maxrss from wait4).
#include <sys/wait.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "bench_util.h"

namespace {

// The offscreen platform lets Qt run without a display, and the home, settings and runtime folders
// all point into the scratch folder, which must therefore outlive the child.
std::vector<std::string> window_env(const bench::TempDir& home)
{
    return {"QT_QPA_PLATFORM=offscreen", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent",
            "HOME=" + home.path().string(), "APPDATA=" + (home.path() / "appdata").string(),
            "XDG_RUNTIME_DIR=" + home.path().string()};
}

long measured(bench::Child& child, const char* what)
{
    // Output is drained before waiting: a child blocked on a full pipe could never exit. The peak
    // is known only after wait has reaped it.
    std::string text = child.read_rest();
    const int status = child.wait();
    std::fputs(text.c_str(), stdout);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << what << " failed\n";
        std::exit(1);
    }
    return child.peak_rss_kib();
}

}  // namespace

int main()
{
    const std::string key = "bench-key";
    bench::TempDir home;
    const std::string window = bench::sibling("bench_window").string();

    bench::Child idle({window, "idle"}, true, window_env(home));
    // The idle window has exited before the simulator and the second window start, so the
    // measurements do not compete for memory.
    const long idle_kib = measured(idle, "idle window");

    bench::Child simulator({bench::sibling("morvesk-simulator").string(), "--key", key, "--task-seconds", "0",
                            "--versions", "2"},
                           true);
    const std::string url = simulator.read_line();
    bench::Child run({window, "run", url, key, (home.path() / "out").string()}, true, window_env(home));
    const long run_kib = measured(run, "window run");
    simulator.stop();

    // The cast avoids integer division, which would turn 120000 / 100000 into 1 instead of 1.2.
    const double ratio = static_cast<double>(run_kib) / idle_kib;
    std::printf("peak RSS: idle window %ld KiB, window through 1000 songs %ld KiB\n", idle_kib, run_kib);
    std::printf("  ratio run/idle: %.3f  (goal <= 1.25: %s)\n", ratio, ratio <= 1.25 ? "MET" : "MISSED");
    return 0;
}
