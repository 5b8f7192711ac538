#include "ui/modern_ui/program.h"

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QWidget>

#include "engine/storage/part_file.h"
#include "ui/modern_ui/dark_title_bar.h"
#include "ui/modern_ui/modern_app.h"
#include "ui/modern_ui/qt_texts.h"
#include "ui/modern_ui/theme.h"

namespace morvesk::ui {

void run_program(int argc, char** argv, const std::function<void(ModernApp&, QWidget&)>& started)
{
    // libcurl's global set-up is the engine's own, done once at its first exchange.
    QApplication application(argc, argv);
    // The name of the installed desktop entry: a Wayland dock finds the icon through it.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.morvesk.MusicGenerator"));
    apply_dark_appearance(application);
    load_spanish_qt_texts(application);
    use_dark_title_bars(application);

    QWidget root;
    auto app = make_app<ModernApp>(&root);
    root.show();
    if (started) started(*app, root);
    const int code = application.exec();

    // The worker is a daemon and is not waited for; its download in progress is removed.
    remove_open_part_files();
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace morvesk::ui
