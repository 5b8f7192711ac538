#include "ui/modern_ui/program.h"

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QWidget>

#include "engine/storage/part_file.h"
#include "ui/desktop/silent_buses.h"
#include "ui/desktop/stay_awake.h"
#include "ui/modern_ui/dark_title_bar.h"
#include "ui/modern_ui/modern_app.h"
#include "ui/modern_ui/qt_texts.h"
#include "ui/modern_ui/theme.h"

namespace morvesk::ui {

void run_program(int argc, char** argv, const std::function<void(ModernApp&, QWidget&)>& started)
{
    // Qt's accessibility bridge connects to the session bus on this thread when the first
    // widget is made: a bus that never answers would keep the window from ever appearing.
    const desktop::SilentBuses silent = desktop::keep_off_silent_buses();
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
    if (silent.session) {
        app->write_log(QStringLiteral("El escritorio no responde (bus de sesión): la ventana sigue sin "
                                      "accesibilidad, sin progreso en la barra de tareas y sin avisos."));
    }
    if (started) started(*app, root);
    const int code = application.exec();

    // The worker is a daemon and is not waited for; its download in progress is removed.
    remove_open_part_files();
    desktop::let_go_of_every_block();
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace morvesk::ui
