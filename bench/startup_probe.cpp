// Started by bench_startup: builds the modern window as the program's main does (or an empty
// QWidget, or one holding a single label, the same way) and prints, in milliseconds since the driver's spawn, when main began,
// when the application object was ready, when the controller was constructed, when its layout
// was built, when show() returned and when the first frame had been painted; then the CPU time
// the process had used by the first frame.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <QEvent>
#include <QLabel>
#include <QTimer>

#include "window_harness.h"

namespace {

double now_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// CPU time of this process so far: steadier than wall time on a machine others share.
double cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

struct Marks {
    double spawned = 0;
    double main = 0, application = 0, constructed = 0, built = 0, shown = 0;
};
Marks marks;

// The paint event arrives before the frame is drawn; the zero timer runs once the whole
// window has been painted and flushed.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, [] {
                const double s = marks.spawned;
                std::printf("%.3f %.3f %.3f %.3f %.3f %.3f %.3f\n", now_ms() - s, marks.main - s,
                            marks.application - s, marks.constructed - s, marks.built - s, marks.shown - s,
                            cpu_ms());
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv)
{
    marks.main = now_ms();
    if (argc < 3) return 2;
    const std::string kind = argv[1];
    marks.spawned = std::stod(argv[2]);
    FirstPaint probe;
    bench::Application application(argc, argv);
    marks.application = now_ms();
    QTimer::singleShot(30000, [] { std::_Exit(1); });  // no frame at all: give up

    QWidget root;
    std::unique_ptr<morvesk::ui::ModernApp> app;
    if (kind == "modern") {
        // make_app's two steps, timed apart.
        app = std::make_unique<morvesk::ui::ModernApp>(&root);
        marks.constructed = now_ms();
        app->setup();
        marks.built = now_ms();
    } else {
        root.resize(1280, 820);
        // "label": the least a window with any text pays, the font system's set-up.
        if (kind == "label") new QLabel(QStringLiteral("Morvesk"), &root);
        marks.constructed = marks.built = now_ms();
    }
    root.installEventFilter(&probe);
    root.show();
    marks.shown = now_ms();
    return application.qt().exec();
}
