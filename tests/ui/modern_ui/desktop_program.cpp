// The real program, driven for the tests of what it asks of the desktop.
// Usage: desktop_program                      says once its window is shown, with its log, and closes
//        desktop_program OUTPUT CLOSE_FILE    starts a run of one song into OUTPUT (key and address
//                                             from the environment) and closes its window once
//                                             CLOSE_FILE exists
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>

#include "ui/modern_ui/modern_app.h"
#include "ui/modern_ui/program.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        morvesk::ui::run_program(argc, argv, [](morvesk::ui::ModernApp& app, QWidget& root) {
            std::printf("SHOWN\n%s\nEND OF LOG\n", app.log_widget->toPlainText().toUtf8().constData());
            std::fflush(stdout);
            QTimer::singleShot(0, &root, &QWidget::close);
        });
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    const std::filesystem::path close_file = argv[2];
    morvesk::ui::run_program(argc, argv, [output, close_file](morvesk::ui::ModernApp& app, QWidget& root) {
        app.api_key.set(QString::fromLocal8Bit(std::getenv("MORVESK_API_KEY")));
        app.total.set("1");
        app.output.set(output);
        app.start_generation();
        auto* watch = new QTimer(&root);
        QObject::connect(watch, &QTimer::timeout, &root, [&root, watch, close_file] {
            if (!std::filesystem::exists(close_file)) return;
            watch->stop();
            std::puts("CLOSING");
            std::fflush(stdout);
            root.close();
        });
        watch->start(20);
    });
}
