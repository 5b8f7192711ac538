/*
 * Gives the benchmarks a dark-styled application, a main window and a timed event loop.
 */
#include "window_harness.h"

#include <QEventLoop>
#include <QTimer>

#include "ui/modern_ui/theme.h"

namespace bench {

Application::Application(int& argc, char** argv)
{
    application_ = std::make_unique<QApplication>(argc, argv);
    morvesk::ui::apply_dark_appearance(*application_);
}

// root is declared before app, so it exists when make_app takes its address and is destroyed after
// app.
Window::Window(morvesk::ui::AppConfig config)
    : app(morvesk::ui::make_app<morvesk::ui::ModernApp>(&root, std::move(config)))
{
}

void spin(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace bench
