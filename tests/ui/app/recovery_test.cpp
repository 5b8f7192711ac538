// The window tells about songs left pending by an earlier run and recovers them at Start.

#include <chrono>
#include <filesystem>
#include <memory>

#include <QTest>

#include <nlohmann/json.hpp>

#include "app_harness.h"
#include "engine/service/suno_client.h"
#include "engine/storage/file_layer.h"
#include "state/settings.h"
#include "support/files.h"
#include "support/saved_songs.h"

using namespace morvesk;
using namespace morvesk::ui;
using namespace morvesk::ui::test;
namespace fs = std::filesystem;

namespace {

// Saved songs under the folder, each catalogued once.
std::size_t files_in(const fs::path& folder)
{
    // A catalogue that differs from the files on disk gives 0, so a caller expecting 4 or 2 files
    // fails on a missing or doubled entry as well as on a missing file.
    const auto files = morvesk::test::saved_files(folder);
    return morvesk::test::catalogued_files(folder) == files ? files.size() : 0;
}

}  // namespace

// Runs the window against a simulated service with a journal written beforehand, so that it finds
// songs submitted by an earlier run. One test follows them from the announcement through Start to
// the files on disk and the emptied journal; the other holds the journal's lock to show that the
// window doesn't wait for the count. In both, the journal has to be in place before the window is
// built, since the announcement comes without any user action.
class RecoveryTest : public QObject {
    Q_OBJECT

private slots:
    void start_recovers_earlier_songs_first()
    {
        // Locals are destroyed in reverse order: the window goes first, then the service it talks
        // to, and the home folder last.
        IsolatedHome home;
        sim::Simulator service(fast_service());
        const fs::path earlier = home.path() / "anterior";
        // The earlier songs are really submitted to the simulator, so the task ids in the journal
        // are ones it knows when the window asks for them.
        SunoClient client("demo-key", {}, service.base_url(), fast_timings());
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::system_clock::now().time_since_epoch());
        std::string journal;
        for (const char* title : {"Luna de Papel", "Fuego Lento"}) {
            const auto task_id = client.create_song(title, "cumbia");
            QVERIFY(task_id);
            // The journal holds one JSON object per line, so each record ends with a newline. Its
            // output is the earlier folder, which is where the recovered files must land, whatever
            // folder the new run uses.
            journal += nlohmann::json{{"record", "submitted"}, {"task_id", *task_id}, {"title", title},
                                      {"output", earlier.string()}, {"time", now.count()}, {"owner", "gone"}}
                           .dump() +
                       "\n";
        }
        fs::create_directories(state::journal_file().parent_path());
        morvesk::test::write_file(state::journal_file(), journal);

        Window window(service.base_url());
        QTRY_VERIFY2(window.logged(QStringLiteral("Hay 2 canciones pendientes de una ejecución anterior; se "
                                              "descargarán al pulsar «Iniciar».")),
                 qPrintable(window.log_texts().join('|')));

        // Attached before Start, so the first value it records is the first status of the new run.
        Recorder statuses(window.app->status);
        window.app->output.set(QString::fromStdString((home.path() / "nuevo").string()));
        window.type("api_key_entry", QStringLiteral("demo-key"));
        window.type("total_entry", QStringLiteral("1"));
        window.type("batch_entry", QStringLiteral("1"));
        window.click(window.app->start);
        QTRY_COMPARE_WITH_TIMEOUT(window.app->status.get(), QStringLiteral("Proceso finalizado"), RUN_BOUND_MS);

        const QStringList log = window.log_texts();
        const auto at = [&log](const QString& text) { return log.indexOf(text); };
        // indexOf gives -1 for a missing line, and 0 is excluded too because the pending
        // announcement was logged before Start.
        QVERIFY(at(QStringLiteral("Recuperando 2 canciones pendientes.")) > 0);
        QVERIFY(at(QStringLiteral("Recuperación terminada: 2 canciones y 4 archivos descargados.")) <
                at(QStringLiteral("Lote 1: enviando 1 canciones.")));
        QVERIFY(log.contains(QStringLiteral("Proceso finalizado: 1 canciones y 2 archivos descargados.")));
        // The counters are the new run's alone.
        QCOMPARE(statuses.values.first(), QStringLiteral("0 de 1 canciones completadas"));
        QCOMPARE(window.app->stat_completed.get(), QStringLiteral("1"));
        // Two recovered songs at two files each make 4, in their own folder; the new run's single
        // song makes 2 in the other.
        QCOMPARE(files_in(earlier), 4u);
        QCOMPARE(files_in(home.path() / "nuevo"), 2u);
        // Nothing may stay in the journal, neither the recovered songs nor the new one, or a later
        // start would announce them again.
        QCOMPARE(morvesk::test::read_file(state::journal_file()), std::string());
    }

    // The journal is read off the UI thread: the window shows while the count is not
    // known yet (here another program holds the journal's lock), and the count fills in.
    void window_shows_before_the_pending_count_is_known()
    {
        IsolatedHome home;
        sim::Simulator service(fast_service());
        fs::create_directories(state::journal_file().parent_path());
        morvesk::test::write_file(state::journal_file(),
                                  nlohmann::json{{"record", "submitted"}, {"task_id", "t1"}, {"title", "Luna"},
                                                 {"output", home.path().string()}, {"time", 1765000000},
                                                 {"owner", "gone"}}
                                          .dump() +
                                      "\n");
        auto lock = files::FileLock::acquire(fs::path(state::journal_file()).replace_extension(".lock"),
                                             std::chrono::seconds(1));
        QVERIFY2(lock, lock ? "" : lock.error().text.c_str());
        // Kept in an optional so that the lock can be released in mid-test by reset() instead of
        // at the end of the scope.
        std::optional<files::FileLock> held(std::move(*lock));

        Window window(service.base_url());
        QVERIFY(window.root.isVisible());
        const QString announced = QStringLiteral(
            "Hay 1 canciones pendientes de una ejecución anterior; se descargarán al pulsar «Iniciar».");
        // This doesn't depend on timing: the lock is still held here, so the count can't have been
        // read however slow the machine is.
        QVERIFY(!window.logged(announced));

        held.reset();
        QTRY_VERIFY2(window.logged(announced), qPrintable(window.log_texts().join('|')));
    }
};

QTEST_MAIN(RecoveryTest)
#include "recovery_test.moc"
