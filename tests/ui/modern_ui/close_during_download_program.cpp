// The real program, driven to close its window while a download is in progress.
// Usage: close_during_download_program OUTPUT_FOLDER
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <QTimer>
#include <QWidget>

#include "simulator/simulator.h"
#include "ui/modern_ui/modern_app.h"
#include "ui/modern_ui/program.h"

namespace {

constexpr const char* KEY = "close-test-key";

bool download_under_way(const morvesk::sim::Simulator& simulator)
{
    for (const auto& request : simulator.requests()) {
        if (request.target.starts_with("/audio/")) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace std::chrono_literals;
    if (argc < 2) return 2;
    const QString output = QString::fromLocal8Bit(argv[1]);

    // Every audio body stalls for a minute, so the run sits inside a download.
    morvesk::sim::Options options;
    options.api_key = KEY;
    options.task_duration = 0ms;
    options.fault_rate = 1.0;
    options.faults = {morvesk::sim::Fault::StallBody};
    options.stall = 60s;
    static morvesk::sim::Simulator simulator(options);
    qputenv("MORVESK_API_BASE_URL", QByteArray::fromStdString(simulator.base_url()));

    morvesk::ui::run_program(argc, argv, [output](morvesk::ui::ModernApp& app, QWidget& root) {
        app.api_key.set(KEY);
        app.total.set("1");
        app.output.set(output);
        app.start_generation();
        auto* watch = new QTimer(&root);
        QObject::connect(watch, &QTimer::timeout, &root, [&root, watch] {
            if (!download_under_way(simulator)) return;
            watch->stop();
            std::puts("CLOSING");
            std::fflush(stdout);
            root.close();
        });
        watch->start(20);
    });
}
