#include "ui/modern_ui/program.h"

#include <cstdio>
#include <cstdlib>

#include <curl/curl.h>

#include <QApplication>
#include <QWidget>

#include "ui/modern_ui/modern_app.h"
#include "ui/modern_ui/theme.h"

namespace morvesk::ui {

void run_program(int argc, char** argv, const std::function<void(ModernApp&, QWidget&)>& started)
{
    // Before any thread exists, as libcurl requires.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        std::fputs("No se pudo iniciar libcurl.\n", stderr);
        std::exit(1);
    }

    QApplication application(argc, argv);
    apply_dark_appearance(application);

    QWidget root;
    auto app = make_app<ModernApp>(&root);
    root.show();
    if (started) started(*app, root);
    const int code = application.exec();

    // The worker is a daemon: a download in progress is left partial, not waited for.
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace morvesk::ui
