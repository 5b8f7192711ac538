// UI-thread cost of the event pump: one tick draining 10 000 queued log lines, and the
// cost of each appended log line when the log already holds 1 000 and 100 000 lines.
// Each figure includes the repaint that follows, as the window would do it.
#include <cstdio>
#include <string>

#include <QApplication>
#include <QPlainTextEdit>

#include "bench_util.h"
#include "window_harness.h"

namespace {

struct Cost {
    double wall_ms;
    double cpu_ms;  // this thread only
};

template <class Work>
Cost measure(Work work)
{
    const auto cpu0 = bench::thread_cpu();
    const auto start = std::chrono::steady_clock::now();
    work();
    QApplication::processEvents();  // the layout and paint the work asked for
    return {bench::seconds_since(start) * 1000.0, (bench::thread_cpu() - cpu0).total_ms()};
}

std::string line_text(int n)
{
    return "Guardada: Canción de prueba número " + std::to_string(n) + " (Versión 2).mp3";
}

void fill_log(morvesk::ui::ModernApp& app, int lines)
{
    while (app.log_widget->blockCount() < lines) {
        for (int i = 0; i < 1000 && app.log_widget->blockCount() < lines; ++i) {
            app.write_log(QString::fromStdString(line_text(app.log_widget->blockCount())));
        }
        QApplication::processEvents();
    }
}

// Ticks of 10 lines each, as a busy run delivers them, each followed by its repaint.
Cost append_cost(morvesk::ui::ModernApp& app, int lines)
{
    Cost total{0, 0};
    for (int tick = 0; tick < lines / 10; ++tick) {
        const Cost cost = measure([&] {
            for (int i = 0; i < 10; ++i) app.controller().events()->put(morvesk::LogEvent{line_text(i)});
            app.controller().pump();
        });
        total.wall_ms += cost.wall_ms;
        total.cpu_ms += cost.cpu_ms;
    }
    return {total.wall_ms / lines, total.cpu_ms / lines};
}

}  // namespace

int main(int argc, char** argv)
{
    bench::Application application(argc, argv);
    bench::Window window;
    window.root.show();
    bench::spin(300);
    auto& app = *window.app;

    // One tick with 10 000 lines waiting.
    for (int i = 0; i < 10000; ++i) app.controller().events()->put(morvesk::LogEvent{line_text(i)});
    const Cost drain = measure([&] { app.controller().pump(); });
    std::printf("event pump: one tick draining 10000 log lines: %.1f ms wall, %.1f ms UI-thread CPU\n", drain.wall_ms,
                drain.cpu_ms);
    if (argc > 1 && std::string(argv[1]) == "--drain-only") return 0;  // for profilers

    app.log_widget->clear();
    fill_log(app, 1000);
    const int small = app.log_widget->blockCount();
    const Cost at_1k = append_cost(app, 1000);
    fill_log(app, 100000);
    const int large = app.log_widget->blockCount();
    const Cost at_100k = append_cost(app, 1000);
    const double growth = at_100k.cpu_ms / at_1k.cpu_ms;
    std::printf("log append (ticks of 10 lines, with repaint), per line:\n");
    std::printf("  from %6d lines: %.3f ms wall, %.3f ms CPU\n", small, at_1k.wall_ms, at_1k.cpu_ms);
    std::printf("  from %6d lines: %.3f ms wall, %.3f ms CPU\n", large, at_100k.wall_ms, at_100k.cpu_ms);
    std::printf("  growth 100k/1k: %.2fx  (goal flat, <= 1.5x: %s)\n", growth, growth <= 1.5 ? "MET" : "MISSED");
    return 0;
}
