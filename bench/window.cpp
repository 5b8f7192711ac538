// The window in one of three states, for measurement from outside (peak RSS, CPU):
//   bench_window idle                      shown, event loop for 1 s
//   bench_window run URL KEY FOLDER        a 1000-song run with no pauses, to its end
//   bench_window wait SECS                 a run waiting on a task that never ends, with the
//                                          shipped pauses; prints the process CPU over SECS
#include <cstdio>
#include <string>

#include <QPlainTextEdit>

#include "bench_util.h"
#include "window_harness.h"

namespace {

void start_run(morvesk::ui::ModernApp& app, const char* key, const char* folder, int songs)
{
    app.api_key.set(QString::fromUtf8(key));
    app.output.set(QString::fromUtf8(folder));
    app.total.set(QString::number(songs));
    app.batch.set(QStringLiteral("20"));
    app.start_generation();
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "idle";
    bench::Application application(argc, argv);

    if (mode == "idle") {
        bench::Window window;
        window.root.show();
        bench::spin(1000);
        std::printf("idle window: peak RSS %ld KiB\n", bench::peak_rss_kib());
        return 0;
    }
    if (mode == "run" && argc >= 5) {
        morvesk::ui::AppConfig config;
        config.timings = bench::zero_pauses();
        config.base_url = argv[2];
        bench::Window window(config);
        window.root.show();
        bench::spin(200);
        start_run(*window.app, argv[3], argv[4], 1000);
        const auto start = std::chrono::steady_clock::now();
        // Bounded: a stuck run ends the measurement after ten minutes.
        while (bench::seconds_since(start) < 600 &&
               (window.app->controller().running() || window.app->status.get() != QStringLiteral("Proceso finalizado"))) {
            bench::spin(100);
        }
        const bool finished = window.app->status.get() == QStringLiteral("Proceso finalizado");
        std::printf("window run: %s in %.1f s, %d log lines, peak RSS %ld KiB\n", finished ? "finished" : "NOT finished",
                    bench::seconds_since(start), window.app->log_widget->blockCount(), bench::peak_rss_kib());
        return finished ? 0 : 1;
    }
    if (mode == "wait" && argc >= 3) {
        const char* key = "bench-key";
        bench::Child simulator({bench::sibling("morvesk-simulator").string(), "--key", key, "--task-seconds",
                                "1000000", "--versions", "2"},
                               true);
        bench::TempDir folder;
        morvesk::ui::AppConfig config;  // the shipped pauses
        config.base_url = simulator.read_line();
        bench::Window window(config);
        window.root.show();
        bench::spin(200);
        start_run(*window.app, key, folder.path().c_str(), 1);
        // Past the submission and its pause, into the wait between status queries.
        bench::spin(2500);
        const auto cpu0 = bench::process_cpu();
        const auto start = std::chrono::steady_clock::now();
        bench::spin(static_cast<int>(std::stod(argv[2]) * 1000));
        const auto cpu = bench::process_cpu() - cpu0;
        const double wall = bench::seconds_since(start);
        const double percent = cpu.total_ms() / (wall * 10.0);
        std::printf("waiting window (event pump every 100 ms included): %.1f s, %.1f ms CPU = %.3f%% of one core"
                    "  (goal < 1%%: %s)\n",
                    wall, cpu.total_ms(), percent, percent < 1.0 ? "MET" : "MISSED");
        window.app->stop_generation();
        // The worker wakes from its wait at once and ends before the simulator goes.
        for (int i = 0; i < 50 && window.app->controller().running(); ++i) bench::spin(100);
        return 0;
    }
    std::fprintf(stderr, "usage: bench_window idle | run URL KEY FOLDER | wait SECONDS\n");
    return 2;
}
