// Draws the modern window during a run against the simulator, and the base window, into
// the folder given on the command line. Run it on the offscreen platform.
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

#include "ui/modern_ui/theme.h"
#include "window_fixture.h"

using namespace morvesk::ui;
using namespace morvesk::ui::testing;
using namespace std::chrono_literals;

namespace {

bool save(QWidget& window, const QString& path)
{
    if (window.grab().save(path, "PNG")) {
        std::printf("%s\n", qPrintable(path));
        return true;
    }
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

bool modern_window_during_a_run(const QTemporaryDir& home, const QString& path)
{
    morvesk::sim::Options options;
    options.task_duration = 1500ms;
    morvesk::sim::Simulator service(options);
    Window window(service, home.filePath(QStringLiteral("Música/SunoAPI")));
    window.app->total.set(QStringLiteral("12"));
    window.app->batch.set(QStringLiteral("4"));
    window.app->start_generation();
    // Part of the first batch done, the rest still on its way.
    const bool running =
        QTest::qWaitFor([&] { return window.app->stat_completed.get().toInt() >= 2; }, 60'000);
    if (!running) {
        std::fprintf(stderr, "the run did not progress\n");
        return false;
    }
    QTest::qWait(150);  // one more pump, so the log shows the latest lines
    const bool saved = save(window.root, path);
    window.app->stop_generation();
    const bool ended = QTest::qWaitFor([&] { return !window.app->worker_running(); }, 60'000);
    return saved && ended;
}

bool base_window(const QString& path)
{
    QWidget root;
    AppConfig config;
    config.dialogs = std::make_shared<NoDialogs>();
    auto app = make_app<App>(&root, std::move(config));
    root.show();
    QTest::qWait(150);
    return save(root, path);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    apply_dark_appearance(application);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir home;
    if (!home.isValid() || !folder.mkpath(QStringLiteral(".")))
        return 1;
    isolate_home(home);

    const bool ok =
        modern_window_during_a_run(home, folder.filePath(QStringLiteral("modern-window.png"))) &&
        base_window(folder.filePath(QStringLiteral("base-window.png")));
    return ok ? 0 : 1;
}
