// The program: the modern window, until it is closed.
#include <cstdio>
#include <cstdlib>

#include <curl/curl.h>

#include <QApplication>
#include <QWidget>

#include "ui/modern_ui/modern_app.h"
#include "ui/modern_ui/theme.h"

int main(int argc, char** argv)
{
    // Before any thread exists, as libcurl requires.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        std::fputs("No se pudo iniciar libcurl.\n", stderr);
        return 1;
    }

    QApplication application(argc, argv);
    morvesk::ui::apply_dark_appearance(application);

    QWidget root;
    auto app = morvesk::ui::make_app<morvesk::ui::ModernApp>(&root);
    root.show();
    const int code = application.exec();

    // The worker is a daemon: a download in progress is left partial, not waited for.
    std::fflush(nullptr);
    std::_Exit(code);
}
