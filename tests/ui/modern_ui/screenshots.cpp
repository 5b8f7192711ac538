// Draws the pictures of the README into the folder given on the command line: the modern
// window during a run against the simulator, the same window at its smallest and at
// full-screen size with a long folder path, the folder chooser, an error box, the dialog of a
// refused key, a stopped run and the base
// window. scripts/screenshots runs it on a virtual X server.
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

#include "ui/app/end_notice.h"
#include "ui/modern_ui/qt_texts.h"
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
    const bool ended = QTest::qWaitFor([&] { return !window.app->controller().running(); }, 60'000);
    return saved && ended;
}

// A folder deep enough that its path wraps, with a name that has no break point at all.
// Only shown: nothing is written there.
const QString LONG_FOLDER = QStringLiteral(
    "C:\\Users\\Ana\\Música\\Encargos de clientes\\2026\\Campaña de verano\\"
    "Maquetas_para_revisar_antes_de_la_entrega_final_al_estudio_de_grabación_de_Valencia_y_"
    "Castellón_de_la_Plana");

bool modern_window_sized(QSize size, const QString& path)
{
    morvesk::sim::Simulator service;
    Window window(service, LONG_FOLDER);
    window.root.resize(size);
    QTest::qWait(300);
    return save(window.root, path);
}

bool folder_chooser(const QTemporaryDir& home, const QString& path)
{
    // As the window's chooser opens it: folders only, starting at the output folder.
    QDir(home.path()).mkpath(QStringLiteral("Música/SunoAPI"));
    QFileDialog chooser(nullptr, QStringLiteral("Elegir carpeta"), home.filePath(QStringLiteral("Música")));
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.show();
    QTest::qWait(500);
    return save(chooser, path);
}

bool error_box(const QString& path)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Falta la API Key"),
                    QStringLiteral("Introduce tu API Key de Suno."), QMessageBox::Ok);
    box.show();
    QTest::qWait(300);
    return save(box, path);
}

// Stopped with songs sent and not yet downloaded: the status and the pending line.
bool modern_window_stopped(const QTemporaryDir& home, const QString& path)
{
    morvesk::sim::Options options;
    options.task_duration = 1500ms;
    morvesk::sim::Simulator service(options);
    Window window(service, home.filePath(QStringLiteral("Música/Detenida")));
    window.app->total.set(QStringLiteral("12"));
    window.app->batch.set(QStringLiteral("4"));
    window.app->start_generation();
    if (!QTest::qWaitFor([&] { return window.app->stat_completed.get().toInt() >= 1; }, 60'000)) {
        std::fprintf(stderr, "the run did not progress\n");
        return false;
    }
    window.app->stop_generation();
    if (!QTest::qWaitFor([&] { return !window.app->controller().running(); }, 60'000)) {
        std::fprintf(stderr, "the run did not stop\n");
        return false;
    }
    QTest::qWait(300);
    // The newest lines in view, as a user scrolled down to the log would see them.
    for (QScrollArea* area : window.root.findChildren<QScrollArea*>()) {
        if (area->widget()->objectName() == QStringLiteral("main_content"))
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    }
    QTest::qWait(150);
    return save(window.root, path);
}

// The dialog a refused key ends a run with, as the window shows it.
bool key_refused_box(const QString& path)
{
    const auto notice = end_notice(morvesk::RunEnd::key_refused, QStringLiteral("Iniciar generación"));
    QMessageBox box(QMessageBox::Critical, notice->title, notice->message, QMessageBox::Ok);
    box.show();
    QTest::qWait(300);
    return save(box, path);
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

    load_spanish_qt_texts(application);

    const bool ok =
        modern_window_during_a_run(home, folder.filePath(QStringLiteral("modern-window.png"))) &&
        modern_window_sized({1000, 700},
                            folder.filePath(QStringLiteral("modern-window-smallest.png"))) &&
        modern_window_sized({1920, 1080},
                            folder.filePath(QStringLiteral("modern-window-full-screen.png"))) &&
        folder_chooser(home, folder.filePath(QStringLiteral("folder-chooser.png"))) &&
        error_box(folder.filePath(QStringLiteral("error-dialog.png"))) &&
        key_refused_box(folder.filePath(QStringLiteral("key-refused-dialog.png"))) &&
        modern_window_stopped(home, folder.filePath(QStringLiteral("modern-window-stopped.png"))) &&
        base_window(folder.filePath(QStringLiteral("base-window.png")));
    return ok ? 0 : 1;
}
