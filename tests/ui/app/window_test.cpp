// Drives App through the base window against the simulated music service.

#include <filesystem>
#include <memory>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTest>

#include <nlohmann/json.hpp>

#include "app_harness.h"
#include "engine/service/api_config.h"
#include "engine/run/event_queue.h"
#include "state/credentials.h"
#include "state/settings.h"
#include "support/files.h"
#include "ui/app/flat_button.h"

using namespace morvesk;
using namespace morvesk::ui;
using namespace morvesk::ui::test;
namespace fs = std::filesystem;

namespace {

// The one key the simulator takes in these tests: runs with it finish, while "otra-clave" ends as
// a refused key.
const QString KEY = QStringLiteral("demo-key");

// Bridges the two path types: the tests build paths with std::filesystem, while the window's
// fields hold QString.
QString text_of(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// The cast is unchecked, so the button handed in must really be a FlatButton. That holds for Start
// and Stop, the two buttons the tests pass.
QString background_of(ConfigButton* button)
{
    return static_cast<FlatButton*>(button)->background();
}

}  // namespace

// Qt Test calls each private slot as a test, and a slot named like another plus "_data" supplies
// its rows. A typical test fills the fields, clicks Start and then polls: the run works on its own
// thread and posts events, which the window shows only while the Qt event loop turns. That is why
// results of a run are awaited with the QTRY macros, while effects of the click itself are checked
// at once.
class WindowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test and every data row, so no row sees the settings or log of another.
    // The home comes first because the window reads the saved settings as it is built, and the
    // service comes before the window, which needs its address.
    void init()
    {
        home_ = std::make_unique<IsolatedHome>();
        service_ = std::make_unique<sim::Simulator>(fast_service());
        window_ = std::make_unique<Window>(service_->base_url());
    }

    // Takes things down in the reverse order of init(), so the window never outlives the service
    // it talks to or the home it saves in. Qt Test calls this after a failed test too, and a test
    // that has already reset the window does no harm, as resetting an empty pointer does nothing.
    void cleanup()
    {
        window_.reset();
        service_.reset();
        home_.reset();
    }

    // Rows with an error title expect a refusal and leave the later columns unused. The others
    // state three different numbers: the total after clamping, the batch size on screen and the
    // size of the first batch really sent.
    void start_checks_input_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("batch");
        QTest::addColumn<QString>("error");  // dialog title, empty when the run starts
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("requested");
        // What the batch counter shows, which is not the size used: a batch of 50 is shown as 50
        // but sent as 20, and -3 is shown as 0 but sent as 1.
        QTest::addColumn<QString>("per_batch_shown");
        // The smaller of the clamped total (1 to 1000) and the clamped batch (1 to 20). Total 12
        // with batch 20 gives 12, and total 1001 with batch 20 gives 20.
        QTest::addColumn<int>("first_batch");

        const QString bad = QStringLiteral("Cantidad inválida");
        const QString numbers = QStringLiteral("Total y lote deben ser números.");
        const QString no_key = QStringLiteral("Falta la API Key");
        const QString type_key = QStringLiteral("Introduce tu API Key de Suno.");
        const QString bad_key = QStringLiteral("API Key inválida");
        const QString bad_chars = QStringLiteral("La API Key contiene caracteres no válidos.");
        QTest::newRow("key of spaces") << "   " << "5" << "2" << no_key << type_key << "" << "" << 0;
        // In an HTTP header a line break ends the value, so the rest of this key would become a
        // header of its own. The key must be refused before any request is built from it.
        QTest::newRow("key with a line break") << "demo\r\nX-Extra: 1" << "5" << "2" << bad_key
                                               << bad_chars << "" << "" << 0;
        QTest::newRow("key with a tab") << "demo\tkey" << "5" << "2" << bad_key << bad_chars << ""
                                        << "" << 0;
        // A line break at the end, unlike one inside, is trimmed with the other outer whitespace,
        // and the run starts with the bare key.
        QTest::newRow("line break pasted after the key") << "demo-key\r\n" << "5" << "2" << ""
                                                         << "" << "5" << "2" << 2;
        QTest::newRow("total abc") << KEY << "abc" << "20" << bad << numbers << "" << "" << 0;
        QTest::newRow("total 12.5") << KEY << "12.5" << "20" << bad << numbers << "" << "" << 0;
        QTest::newRow("total empty") << KEY << "" << "20" << bad << numbers << "" << "" << 0;
        // The underscore makes this text no number; it must not be read as 10.
        QTest::newRow("batch 1_0") << KEY << "5" << "1_0" << bad << numbers << "" << "" << 0;
        QTest::newRow("total with spaces") << KEY << "  12 " << "20" << "" << "" << "12" << "20" << 12;
        QTest::newRow("total 0") << KEY << "0" << "20" << "" << "" << "1" << "20" << 1;
        QTest::newRow("total 1001") << KEY << "1001" << "20" << "" << "" << "1000" << "20" << 20;
        // Too large for a 64-bit integer, yet still a number: it has to be clamped to 1000 and not
        // refused the way "abc" is.
        QTest::newRow("total huge") << KEY << "99999999999999999999999" << "20" << "" << ""
                                    << "1000" << "20" << 20;
        QTest::newRow("batch 50") << KEY << "50" << "50" << "" << "" << "50" << "50" << 20;
        // A leading plus is accepted, so the total is 7. The negative batch is a valid number too
        // and is raised to 1 for the run.
        QTest::newRow("batch -3") << KEY << "+7" << "-3" << "" << "" << "7" << "0" << 1;
    }

    // What Start accepts, what it refuses, and the counts a run really uses.
    void start_checks_input()
    {
        QFETCH(QString, key);
        QFETCH(QString, total);
        QFETCH(QString, batch);
        QFETCH(QString, error);
        QFETCH(QString, message);
        QFETCH(QString, requested);
        QFETCH(QString, per_batch_shown);
        QFETCH(int, first_batch);

        // Not created here: a refused Start must leave it missing, which is checked below.
        const fs::path folder = home_->path() / "out";
        window_->app->output.set(text_of(folder));
        window_->app->api_key.set(key);  // as pasted: typing cannot enter a line break
        window_->type("total_entry", total);
        window_->type("batch_entry", batch);
        window_->click(window_->app->start);

        // The fields keep what the user typed either way.
        QCOMPARE(window_->app->total.get(), total);
        QCOMPARE(window_->app->batch.get(), batch);

        // A refusal is complete when the click returns, so nothing is awaited: one dialog, Start
        // still usable, no run, no folder and an untouched status.
        if (!error.isEmpty()) {
            QCOMPARE(static_cast<int>(window_->dialogs->errors.size()), 1);
            QCOMPARE(window_->dialogs->errors[0].title, error);
            QCOMPARE(window_->dialogs->errors[0].message, message);
            QVERIFY(window_->app->start->isEnabled());
            QVERIFY(!window_->app->controller().running());
            QVERIFY(!fs::exists(folder));
            QCOMPARE(window_->app->status.get(), QStringLiteral("Sin generación activa"));
            // Ends the refused rows here; the checks below hold only for a run that started.
            return;
        }

        QVERIFY(window_->dialogs->errors.empty());
        QCOMPARE(window_->app->stat_total.get(), requested);
        QCOMPARE(window_->app->stat_batch.get(), per_batch_shown);
        // The log line carries the count actually sent, so it proves the clamping that the batch
        // counter does not show.
        QTRY_VERIFY_WITH_TIMEOUT(
            window_->logged(QStringLiteral("Lote 1: enviando %1 canciones.").arg(first_batch)),
            RUN_BOUND_MS);
        // A one-song run may well finish before the stop arrives.
        window_->click(window_->app->stop);
        // Start becomes usable again only when the run has ended, so the last check sees the final
        // state and cleanup() does not meet a run in progress.
        QTRY_VERIFY_WITH_TIMEOUT(window_->app->start->isEnabled(), RUN_BOUND_MS);
        // Still the size derived from the field, even after a run that used a clamped one.
        QCOMPARE(window_->app->stat_batch.get(), per_batch_shown);
    }

    // An address the key must not travel to stops Start with its reason; nothing is made
    // or sent.
    void refused_service_address()
    {
        // Replaces the window from init(), which was given the simulator's address and would not
        // consult the environment.
        window_.reset();
        window_ = std::make_unique<Window>("");  // the address comes from the environment
        // The test later removes this variable outright, so it must not start out with a value
        // that would be lost.
        QVERIFY(!qEnvironmentVariableIsSet("MORVESK_API_BASE_URL"));
        // Set after the window was built, so the refusal also shows that the address is looked up
        // at Start and not at construction.
        qputenv("MORVESK_API_BASE_URL", "http://example.com");
        // Asks the same function for the reason, so the dialog is compared with the real text and
        // not with a copy that could go stale. The error is read only when the choice failed.
        const Result<std::string> choice = choose_api_base_url();
        const std::string reason = choice ? std::string() : choice.error();
        // An empty reason would mean the address was accepted, and the comparison with the dialog
        // below would prove nothing.
        QVERIFY(!reason.empty());

        const fs::path folder = home_->path() / "out";
        window_->app->output.set(text_of(folder));
        window_->type("api_key_entry", KEY);
        window_->click(window_->app->start);
        // Removed before the checks that follow, because a failing check returns from the test at
        // once and would leave the address set for later tests.
        qunsetenv("MORVESK_API_BASE_URL");

        QCOMPARE(static_cast<int>(window_->dialogs->errors.size()), 1);
        QCOMPARE(window_->dialogs->errors[0].title, QStringLiteral("Dirección del servicio no válida"));
        QCOMPARE(window_->dialogs->errors[0].message, QString::fromStdString(reason));
        QVERIFY(!window_->app->controller().running());
        QVERIFY(window_->app->start->isEnabled());
        QVERIFY(!fs::exists(folder));
        // The refusal has to come before the settings are saved, not only before the run.
        QVERIFY(!fs::exists(state::settings_file()));
    }

    // Each row needs just one number, the size of the first batch, since the exact texts and
    // counters are covered by start_checks_input().
    void hostile_counts_data()
    {
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("batch");
        QTest::addColumn<int>("first_batch");  // 0: refused as "Cantidad inválida"

        QTest::newRow("plus alone") << "+" << "20" << 0;
        QTest::newRow("minus alone") << "5" << "-" << 0;
        // Unicode counts these as digits, and QChar::isDigit() agrees, so a check built on it
        // would let them through. Only 0 to 9 are accepted in the fields.
        QTest::newRow("arabic-indic digits") << QStringLiteral("\u0661\u0662") << "20" << 0;
        QTest::newRow("fullwidth digits") << QStringLiteral("\uff15") << "20" << 0;
        // The explicit length of 3 keeps all of '1', NUL and '2'. Without it the string would end
        // at the NUL and become a plain, valid "1".
        QTest::newRow("embedded NUL") << QString::fromUtf16(u"1\u00002", 3) << "20" << 0;
        QTest::newRow("two signs") << "--5" << "20" << 0;
        // The total is clamped to 1000 and the batch stays at 3, so the first batch has 3 songs.
        QTest::newRow("ten thousand digits") << QString(10000, QChar('9')) << "3" << 3;
        // A negative number of any length is raised to 1, just like -3.
        QTest::newRow("ten thousand digits, negative") << "5" << "-" + QString(10000, QChar('9')) << 1;
        QTest::newRow("ten thousand letters") << QString(10000, QChar('x')) << "20" << 0;
        // Outer whitespace is trimmed in the Unicode sense, not only the ASCII space, which leaves
        // a total of 4.
        QTest::newRow("no-break spaces around") << QStringLiteral("\u00a04\u00a0") << "20" << 4;
    }

    // Whatever lands in the fields (typed or pasted), Start gives a clamped run or the
    // "Cantidad inválida" dialog, never a crash.
    void hostile_counts()
    {
        QFETCH(QString, total);
        QFETCH(QString, batch);
        QFETCH(int, first_batch);

        window_->app->output.set(text_of(home_->path() / "out"));
        window_->app->api_key.set(KEY);
        // Set directly and not typed key by key, since several rows hold text that key presses
        // would hardly produce.
        window_->app->total.set(total);
        window_->app->batch.set(batch);
        window_->click(window_->app->start);

        // Zero can mark a refusal because an accepted run sends at least one song.
        if (first_batch == 0) {
            QCOMPARE(static_cast<int>(window_->dialogs->errors.size()), 1);
            QCOMPARE(window_->dialogs->errors[0].title, QStringLiteral("Cantidad inválida"));
            QVERIFY(!window_->app->controller().running());
            return;
        }
        QVERIFY(window_->dialogs->errors.empty());
        QTRY_VERIFY_WITH_TIMEOUT(
            window_->logged(QStringLiteral("Lote 1: enviando %1 canciones.").arg(first_batch)),
            RUN_BOUND_MS);
        window_->click(window_->app->stop);
        QTRY_VERIFY_WITH_TIMEOUT(window_->app->start->isEnabled(), RUN_BOUND_MS);
    }

    void run_to_the_end()
    {
        // Attached before the click so that every status change is kept. Polling the current value
        // could miss "1 de 3" when two updates follow closely.
        Recorder statuses(window_->app->status);
        window_->app->output.set(text_of(home_->path() / "out"));
        window_->type("api_key_entry", KEY);
        window_->type("total_entry", QStringLiteral("3"));
        // Three songs in batches of two make the run go through a second, partly filled batch.
        window_->type("batch_entry", QStringLiteral("2"));
        window_->click(window_->app->start);

        // Checked straight after the click, with no waiting: the buttons must switch before the
        // first event of the run arrives, or a second click could start another run.
        QVERIFY(!window_->app->start->isEnabled());
        QCOMPARE(background_of(window_->app->start), QStringLiteral("#4b2874"));
        QVERIFY(window_->app->stop->isEnabled());
        // Stop has this background whether enabled or not, as the end of the test shows, so its
        // colour says nothing about its state. Start does change, from #4b2874 during a run to
        // #8b3dff afterwards.
        QCOMPARE(background_of(window_->app->stop), QStringLiteral("#35101f"));

        QTRY_COMPARE_WITH_TIMEOUT(window_->app->status.get(), QStringLiteral("Proceso finalizado"),
                                  RUN_BOUND_MS);
        QCOMPARE(statuses.values.first(), QStringLiteral("0 de 3 canciones completadas"));
        QVERIFY(statuses.values.contains(QStringLiteral("1 de 3 canciones completadas")));
        QVERIFY(statuses.values.contains(QStringLiteral("2 de 3 canciones completadas")));
        // The closing "Proceso finalizado" is the last value recorded, so the full count must be
        // the one just before it.
        QCOMPARE(statuses.values.at(statuses.values.size() - 2),
                 QStringLiteral("3 de 3 canciones completadas"));
        // Each song brings two audio files, hence 6 files for 3 songs.
        QVERIFY(window_->logged(
            QStringLiteral("Proceso finalizado: 3 canciones y 6 archivos descargados.")));

        App& app = *window_->app;
        QCOMPARE(app.stat_total.get(), QStringLiteral("3"));
        QCOMPARE(app.stat_completed.get(), QStringLiteral("3"));
        QCOMPARE(app.stat_pending.get(), QStringLiteral("0"));
        QCOMPARE(app.live_percent.get(), QStringLiteral("100%"));
        QCOMPARE(app.sidebar_percent.get(), QStringLiteral("100%"));
        QCOMPARE(app.sidebar_count.get(), QStringLiteral("3 / 3"));
        QVERIFY(app.start->isEnabled());
        QCOMPARE(background_of(app.start), QStringLiteral("#8b3dff"));
        QVERIFY(!app.stop->isEnabled());
        QCOMPARE(background_of(app.stop), QStringLiteral("#35101f"));
    }

    void stop_during_a_run()
    {
        // Songs that take a while, so that the stop lands while a batch is still waited for
        // however fast the exchanges are.
        // Sent half a second apart and made in three, each is ready half a second after
        // the one before: the stop lands while the next is still being made.
        window_.reset();
        sim::Options options = fast_service();
        options.task_duration = std::chrono::milliseconds(3000);
        // The window is already gone at this point, so replacing the simulator cannot pull the
        // service from under it.
        service_ = std::make_unique<sim::Simulator>(options);
        Timings timings = fast_timings();
        timings.submit_pause = std::chrono::milliseconds(500);
        window_ = std::make_unique<Window>(service_->base_url(), timings);
        window_->app->output.set(text_of(home_->path() / "out"));
        window_->type("api_key_entry", KEY);
        window_->type("total_entry", QStringLiteral("100"));
        window_->type("batch_entry", QStringLiteral("5"));
        window_->click(window_->app->start);
        // Waiting for one finished song guarantees that the stop comes after real progress and not
        // before the first request.
        QTRY_VERIFY_WITH_TIMEOUT(window_->log_texts().filter("Canción completada:").size() > 0,
                                 RUN_BOUND_MS);

        // Created only now, so it holds just the statuses from the stop onwards.
        Recorder statuses(window_->app->status);
        window_->click(window_->app->stop);
        QCOMPARE(window_->app->status.get(), QStringLiteral("Deteniendo después de la tarea actual…"));
        QVERIFY(!window_->app->stop->isEnabled());
        QVERIFY(!window_->app->start->isEnabled());

        QTRY_COMPARE_WITH_TIMEOUT(window_->app->status.get(), QStringLiteral("Proceso detenido"),
                                  RUN_BOUND_MS);
        // Three values are the least expected: the stopping notice, a song count and "Proceso
        // detenido". The size is checked before the list is indexed from its end.
        const QStringList& seen = statuses.values;
        QVERIFY2(seen.size() >= 3, qPrintable(seen.join(" | ")));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+ de 100 canciones completadas$"))
                    .match(seen.at(seen.size() - 2))
                    .hasMatch());
        QVERIFY(window_->logged(QStringLiteral("Proceso detenido.")));
        QVERIFY(window_->app->start->isEnabled());

        // The songs sent but not waited for are paid for: the user learns they are kept.
        const QStringList log = window_->log_texts();
        // Songs sent minus songs completed, counted from the log itself: with 5 sent and 2
        // completed the notice must speak of 3. The exact number depends on timing, so it is
        // worked out and not fixed.
        const qsizetype left = log.filter(QRegularExpression(QStringLiteral("^Enviada: "))).size() -
                               log.filter(QRegularExpression(QStringLiteral("^Canción completada: "))).size();
        // Zero would mean that the stop landed too late, with nothing left pending to report.
        QVERIFY(left > 0);
        QVERIFY2(window_->logged(QStringLiteral("%1 canción(es) ya enviada(s) quedan pendientes; se descargarán "
                                                "al pulsar «Iniciar».")
                                     .arg(left)),
                 qPrintable(log.join('\n')));
        QVERIFY(window_->dialogs->errors.empty());
    }

    void run_ends_the_user_must_act_on_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("no_credits");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message_start");
        QTest::addColumn<QString>("status");
        QTest::newRow("key refused") << "otra-clave" << false << "La API Key fue rechazada"
                                     << "Suno no acepta esta API Key."
                                     << "Proceso finalizado: la API Key fue rechazada";
        QTest::newRow("no credits") << KEY << true << "No quedan créditos" << "Tu cuenta de Suno no tiene créditos"
                                    << "Proceso finalizado: no quedan créditos";
    }

    // The log may be below the fold: the end is told in a dialog and in the status.
    void run_ends_the_user_must_act_on()
    {
        QFETCH(QString, key);
        QFETCH(bool, no_credits);
        QFETCH(QString, title);
        QFETCH(QString, message_start);
        QFETCH(QString, status);
        // The simulator's options are fixed when it is built, so both the service and the window
        // from init() are replaced, the window first.
        window_.reset();
        sim::Options options = fast_service();
        if (no_credits)
            options.credits = 0;
        service_ = std::make_unique<sim::Simulator>(options);
        window_ = std::make_unique<Window>(service_->base_url());
        window_->app->output.set(text_of(home_->path() / "out"));
        window_->type("api_key_entry", key);
        window_->type("total_entry", QStringLiteral("3"));
        window_->click(window_->app->start);

        // Waits for the button and not for the expected status, so a run that ends with another
        // status fails with both texts shown instead of timing out.
        QTRY_VERIFY_WITH_TIMEOUT(window_->app->start->isEnabled(), RUN_BOUND_MS);
        QCOMPARE(window_->app->status.get(), status);
        QCOMPARE(window_->dialogs->errors.size(), std::size_t{1});
        const ScriptedDialogs::Error& error = window_->dialogs->errors[0];
        QCOMPARE(error.title, title);
        QVERIFY2(error.message.startsWith(message_start), qPrintable(error.message));
        QVERIFY2(error.message.contains(QStringLiteral("«Iniciar»")), qPrintable(error.message));
        // The run ended before any song was accepted, so the dialog must not speak of songs still
        // pending.
        QVERIFY(!error.message.contains(QStringLiteral("ya enviada")));
    }

    // Each end the user has to act on reaches the screen, whatever the log shows.
    void every_end_the_user_must_act_on_is_told_data()
    {
        // Stored as an int, which Qt's test data handles without registering the enum; the test
        // casts it back.
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("title");
        QTest::newRow("key") << int(RunEnd::key_refused) << "La API Key fue rechazada";
        QTest::newRow("credits") << int(RunEnd::no_credits) << "No quedan créditos";
        QTest::newRow("journal") << int(RunEnd::journal_unwritable) << "No se puede anotar la siguiente canción";
        QTest::newRow("outage") << int(RunEnd::network_lost) << "Sin conexión con el servicio";
        QTest::newRow("model") << int(RunEnd::model_refused) << "Modelo no aceptado";
        QTest::newRow("proxy") << int(RunEnd::proxy_refused) << "El proxy pide usuario y contraseña";
    }

    void every_end_the_user_must_act_on_is_told()
    {
        QFETCH(int, end);
        QFETCH(QString, title);
        // No run takes place: the end is put into the queue by hand, which reaches cases the
        // simulator would not easily produce. The final 2 is the number of pending songs, which
        // returns in the log line checked at the end.
        window_->app->controller().events()->put(
            DoneEvent{"Proceso finalizado", 1, 3, true, static_cast<RunEnd>(end), 2});
        QTRY_COMPARE(window_->dialogs->errors.size(), std::size_t{1});
        QCOMPARE(window_->dialogs->errors[0].title, title);
        QVERIFY(window_->dialogs->errors[0].message.endsWith(QChar(u'.')));
        QVERIFY2(window_->dialogs->errors[0].message.contains(QStringLiteral("«Iniciar»")),
                 qPrintable(window_->dialogs->errors[0].message));
        // The colon matters: a plain "Proceso finalizado" is the status of a normal end, so the
        // reason must follow it here.
        QVERIFY2(window_->app->status.get().startsWith(QStringLiteral("Proceso finalizado: ")),
                 qPrintable(window_->app->status.get()));
        QVERIFY(window_->logged(
            QStringLiteral("2 canción(es) ya enviada(s) quedan pendientes; se descargarán al pulsar «Iniciar».")));
    }

    void enter_in_a_field_starts_a_run_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("key") << "api_key_entry";
        QTest::newRow("total") << "total_entry";
        QTest::newRow("batch") << "batch_entry";
    }

    void enter_in_a_field_starts_a_run()
    {
        QFETCH(QString, field);
        window_->app->output.set(text_of(home_->path() / "out"));
        window_->type("api_key_entry", KEY);
        window_->type("total_entry", QStringLiteral("1"));
        // The total was typed before, so each row presses Return with the same valid input and
        // differs only in the field that has the focus.
        QLineEdit* entry = window_->entry(qPrintable(field));
        entry->setFocus();
        QTest::keyClick(entry, Qt::Key_Return);
        // Return has to start the run within the key press itself, as a click on Start does.
        QVERIFY(!window_->app->start->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(window_->app->status.get(), QStringLiteral("Proceso finalizado"), RUN_BOUND_MS);
        QVERIFY(window_->dialogs->errors.empty());
    }

    void items_of_one_tick_are_shown_together_in_order()
    {
        // All fifty are queued before the event loop gets a chance to turn, so they are waiting
        // together at the next tick.
        for (int i = 0; i < 50; ++i) {
            window_->app->controller().events()->put(LogEvent{"mensaje " + std::to_string(i)});
        }
        // Only the first message is awaited. The lines are read next without going back to the
        // event loop, so the other 49 must have been shown in the same tick.
        QTRY_VERIFY(window_->logged(QStringLiteral("mensaje 0")));

        const QStringList lines = window_->app->log_widget->toPlainText().split(u'\n');
        QCOMPARE(lines.size(), 51);  // the greeting, then the fifty
        const QRegularExpression stamped(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d  mensaje (\\d+)$"));
        for (int i = 0; i < 50; ++i) {
            const auto match = stamped.match(lines.at(i + 1));
            QVERIFY2(match.hasMatch(), qPrintable(lines.at(i + 1)));
            QCOMPARE(match.captured(1).toInt(), i);
        }
    }

    void deleting_the_total_updates_the_counters()
    {
        QLineEdit* total = window_->entry("total_entry");
        total->setFocus();
        // Backspace removes the character before the cursor, so the cursor has to stand after the
        // last digit.
        total->setCursorPosition(total->text().size());
        const struct {
            const char* requested;
            const char* count;
        } after_each_key[] = {{"5", "0 / 5"}, {"0", "0 / 0"}};
        // The steps fit a starting total of 50: the first Backspace leaves 5, the second an empty
        // field. While editing, the empty field counts as 0 and raises no dialog; it is refused
        // only at Start.
        for (const auto& expected : after_each_key) {
            QTest::keyClick(total, Qt::Key_Backspace);
            QCOMPARE(window_->app->stat_total.get(), QString(expected.requested));
            QCOMPARE(window_->app->stat_pending.get(), QString(expected.requested));
            QCOMPARE(window_->app->sidebar_count.get(), QString(expected.count));
        }
    }

    void start_saves_the_folder_data()
    {
        // Qt Test builds the rows before init() runs, when this row's home does not exist yet. The
        // placeholder is therefore filled in by the test itself.
        QTest::addColumn<QString>("typed");     // with {home} for the test's folder
        QTest::addColumn<QString>("saved");
        QTest::newRow("plain") << "{home}/out" << "{home}/out";
        QTest::newRow("spaces and trailing separator") << "  {home}/out/  " << "{home}/out";
        QTest::newRow("doubled separators") << "{home}//a/./b" << "{home}/a/b";
        QTest::newRow("empty is the working folder") << "" << ".";
    }

    void start_saves_the_folder()
    {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        const QString home = text_of(home_->path());
        typed.replace("{home}", home);
        // Only the saved form is turned into the system's separators, because the window is
        // expected to normalise what was typed.
        saved = QDir::toNativeSeparators(saved.replace("{home}", home));
        const QString previous_cwd = QDir::currentPath();
        // In the row with an empty field the run writes into the working folder, so that must be
        // the isolated home and not wherever the tests were launched.
        QDir::setCurrent(home);

        window_->app->output.set(typed);
        window_->type("api_key_entry", KEY);
        window_->type("total_entry", QStringLiteral("1"));
        window_->click(window_->app->start);
        QTRY_COMPARE_WITH_TIMEOUT(window_->app->status.get(), QStringLiteral("Proceso finalizado"),
                                  RUN_BOUND_MS);
        // The working folder belongs to the whole process, so it goes back before the checks
        // below, any of which may return early.
        QDir::setCurrent(previous_cwd);

        const std::string file = morvesk::test::read_file(state::settings_file());
        // Parsed values are compared, so spacing and member order do not matter, but the whole
        // object must match: one extra member in the file fails the test.
        QVERIFY2(nlohmann::json::parse(file) ==
                     (nlohmann::json{{"output", saved.toStdString()}, {"wav", false}, {"stems", false}}),
                 file.c_str());
        // Searches the raw text, so the key would be found under whatever name it had been saved.
        QVERIFY(file.find(KEY.toStdString()) == std::string::npos);
        // The run wrote into the folder it saved.
        const fs::path written = saved == "." ? home_->path() : fs::path(saved.toStdString());
        QVERIFY(fs::is_directory(written / "Version_1"));
    }

    // The two paid extras start as the settings left them (a file without them: off), are
    // saved beside the folder at Start, keep what the window does not show (the model) and
    // ask the service for each conversion of the run; a run without them asks for none.
    void extras_are_remembered_and_asked_for()
    {
        // The window reads the settings as it is built, so the one from init() must go before the
        // file is written and a new one made.
        window_.reset();
        fs::create_directories(state::settings_file().parent_path());
        // Leaves out "stems" to check that a missing extra counts as off, and adds "model", which
        // the window does not show, to check that saving keeps it.
        morvesk::test::write_file(state::settings_file(), R"({"wav": true, "model": "V4_5"})");
        window_ = std::make_unique<Window>(service_->base_url());
        QCheckBox* wav = window_->root.findChild<QCheckBox*>(QStringLiteral("wav_box"));
        QCheckBox* stems = window_->root.findChild<QCheckBox*>(QStringLiteral("stems_box"));
        QVERIFY(wav != nullptr && stems != nullptr);
        QVERIFY(wav->isChecked());
        QVERIFY(!stems->isChecked());
        QCOMPARE(stems->accessibleName(), QStringLiteral("Separar voz e instrumental"));
        // Clicks near the left edge, on the box itself. The middle of a wide check box can lie
        // beyond its text, where a click does nothing.
        QTest::mouseClick(stems, Qt::LeftButton, {}, QPoint(6, stems->height() / 2));
        QVERIFY(stems->isChecked());

        window_->app->output.set(text_of(home_->path() / "out"));
        window_->type("api_key_entry", KEY);
        window_->type("total_entry", QStringLiteral("1"));
        window_->click(window_->app->start);
        QTRY_VERIFY(!wav->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(window_->app->status.get(), QStringLiteral("Proceso finalizado"), RUN_BOUND_MS);
        QVERIFY(wav->isEnabled());

        const nlohmann::json saved = nlohmann::json::parse(morvesk::test::read_file(state::settings_file()));
        // The fallback is the opposite of the expected value, so a missing member fails the check
        // instead of passing by default. The checks after the second run do the same with true.
        QCOMPARE(saved.value("wav", false), true);
        QCOMPARE(saved.value("stems", false), true);
        QCOMPARE(saved.value("model", std::string()), std::string("V4_5"));
        // One song has two audio files and each is converted once, so each extra makes 2 requests,
        // and the log line below reports 4 saved.
        QCOMPARE(service_->conversion_requests("/api/v1/wav/generate"), std::size_t{2});
        QCOMPARE(service_->conversion_requests("/api/v1/vocal-removal/generate"), std::size_t{2});
        QVERIFY(!window_->log_texts().filter("Conversiones: 4 guardada(s) y 0 fallida(s).").isEmpty());

        // Unticked and started again: nothing more is asked, and the file says off.
        QTest::mouseClick(wav, Qt::LeftButton, {}, QPoint(6, wav->height() / 2));
        QTest::mouseClick(stems, Qt::LeftButton, {}, QPoint(6, stems->height() / 2));
        window_->click(window_->app->start);
        // The status already reads "Proceso finalizado" from the first run, so waiting for it
        // would return at once. The second closing line in the log marks the end of the second
        // run.
        QTRY_COMPARE_WITH_TIMEOUT(window_->log_texts().filter("Proceso finalizado:").size(), 2, RUN_BOUND_MS);
        // Without a path the count covers both kinds of conversion. Still 4 means that the second
        // run asked for none.
        QCOMPARE(service_->conversion_requests(), std::size_t{4});
        const nlohmann::json off = nlohmann::json::parse(morvesk::test::read_file(state::settings_file()));
        QCOMPARE(off.value("wav", true), false);
        QCOMPARE(off.value("stems", true), false);
    }

    // No credential store runs in these tests on Linux: the key serves this session only,
    // and the user hears about it once, not at every start. Windows always has its
    // Credential Manager: the key is kept there (in the test's own entry) without a word.
    void missing_key_store_is_reported_once()
    {
        window_->app->output.set(text_of(home_->path() / "out"));
        window_->type("api_key_entry", KEY);
        window_->type("total_entry", QStringLiteral("1"));
        for (int run = 1; run <= 2; ++run) {
            window_->click(window_->app->start);
            // The log is kept between runs, so after run number n it holds n closing lines.
            QTRY_COMPARE_WITH_TIMEOUT(window_->log_texts().filter("Proceso finalizado:").size(),
                                      run, RUN_BOUND_MS);
            // A click on a disabled Start would be ignored, and the next round would then wait for
            // a run that never began.
            QTRY_VERIFY(window_->app->start->isEnabled());
        }
        const QString warning = QStringLiteral(
            "No se pudo guardar la API Key en el almacén de credenciales; se usará solo en esta sesión.");
        if (QSysInfo::productType() == QLatin1String("windows")) {
            QCOMPARE(window_->log_texts().count(warning), 0);
            QCOMPARE(state::load_api_key(), KEY.toStdString());
        } else {
            // Whole lines are counted, so the warning must match word for word and appear once
            // although Start was clicked twice.
            QCOMPARE(window_->log_texts().count(warning), 1);
        }
    }

    void start_abandoned_when_it_cannot_save_data()
    {
        // The two rows fail at different steps of Start: making the output folder comes first,
        // saving the settings after it.
        QTest::addColumn<bool>("settings_blocked");  // else the output folder is
        QTest::addColumn<QString>("line");
        // The system's error in Spanish, not its English text.
        QTest::newRow("output folder")
            << false << "No se pudo crear la carpeta de destino «%1»: una parte de la ruta no es una carpeta.";
        QTest::newRow("settings file") << true << "No se pudo guardar la configuración: ";
    }

    // A regular file where a folder must go blocks it even for root.
    void start_abandoned_when_it_cannot_save()
    {
        QFETCH(bool, settings_blocked);
        QFETCH(QString, line);
        const fs::path blocker = home_->path() / "blocker";
        // The path depends on this row's home, so it can be filled in only here. The settings row
        // keeps just the start of its line, as the system's reason follows.
        if (!settings_blocked)
            line = line.arg(text_of(blocker / "out"));
        morvesk::test::write_file(blocker, "x");
        if (settings_blocked) {
            // The settings folder would now have to be made inside a regular file, which cannot
            // work, while the output folder stays usable.
            qputenv("APPDATA", QByteArray::fromStdString(blocker.string()));
            window_->app->output.set(text_of(home_->path() / "out"));
        } else {
            window_->app->output.set(text_of(blocker / "out"));
        }
        window_->type("api_key_entry", KEY);
        window_->click(window_->app->start);

        // Read without waiting, because Start gives up within the click. Matching the start of the
        // line suits both the full text and the row that gives only a beginning.
        QVERIFY2(window_->log_texts().last().startsWith(line),
                 qPrintable(window_->log_texts().last()));
        QVERIFY(!window_->app->controller().running());
        QVERIFY(window_->app->start->isEnabled());
        QVERIFY(!window_->app->stop->isEnabled());
        QCOMPARE(window_->app->status.get(), QStringLiteral("Sin generación activa"));
        if (settings_blocked) {
            QVERIFY(window_->dialogs->errors.empty());
        } else {
            // A folder the user chose and cannot have: a dialog says what to do.
            QCOMPARE(window_->dialogs->errors.size(), std::size_t{1});
            QCOMPARE(window_->dialogs->errors[0].title, QStringLiteral("Carpeta de destino"));
            QCOMPARE(window_->dialogs->errors[0].message,
                     line + QStringLiteral(" Elige otra carpeta con «Elegir carpeta» o créala tú y vuelve a intentarlo."));
            // A folder that could not be made must not be remembered for the next session.
            QVERIFY(!fs::exists(state::settings_file()));
        }
    }

    // Found out before anything is paid for: an error dialog, nothing started.
    void start_refused_when_the_output_folder_takes_no_file()
    {
        if (!fs::is_directory("/proc"))
            QSKIP("needs a folder in which no one can write, even root");
        // This folder exists, so creating it is no obstacle and only an attempt to write a file
        // there can reveal the problem. The blocked folder in the test before fails earlier, at
        // creation.
        window_->app->output.set(QStringLiteral("/proc"));
        window_->type("api_key_entry", KEY);
        window_->click(window_->app->start);

        QCOMPARE(window_->dialogs->errors.size(), std::size_t{1});
        QCOMPARE(window_->dialogs->errors[0].title, QStringLiteral("Carpeta de destino"));
        // Only the beginning is compared, since the system's own reason comes after the colon.
        QVERIFY2(window_->dialogs->errors[0].message.startsWith(
                     QStringLiteral("No se puede escribir en la carpeta de destino: ")),
                 qPrintable(window_->dialogs->errors[0].message));
        QVERIFY(!window_->app->controller().running());
        QVERIFY(window_->app->start->isEnabled());
        QVERIFY(!fs::exists(state::settings_file()));
    }

    void choosing_a_folder()
    {
        QAbstractButton* choose = window_->button_labelled(QStringLiteral("▣  Elegir carpeta"));
        QVERIFY(choose);
        // Qt's chooser answers with '/' on Windows too; the window shows the system's form.
        const QString shown = QDir::toNativeSeparators(QStringLiteral("/elegida/aquí"));
        window_->dialogs->next_folder = QStringLiteral("/elegida/aquí");
        window_->click(choose);
        QCOMPARE(window_->app->output.get(), shown);
        QCOMPARE(window_->root.findChild<QLabel*>("destination")->text(), shown);

        // An empty answer from the chooser stands for a cancelled dialog, and the folder chosen
        // before must stay.
        window_->dialogs->next_folder.clear();  // cancelled
        window_->click(choose);
        QCOMPARE(window_->app->output.get(), shown);
    }

    // Closing the window while a download hangs must not wait for it; the run still
    // ends on its own once the download gives up.
    void destroying_the_window_during_a_run()
    {
        window_.reset();
        service_.reset();
        sim::Options stalling = fast_service();
        // With a rate of 1.0 the fault is certain, and five minutes is far more than the test
        // needs, so the download cannot finish by itself in the meantime.
        stalling.faults = {sim::Fault::StallBody};
        stalling.fault_rate = 1.0;
        stalling.stall = std::chrono::minutes(5);
        service_ = std::make_unique<sim::Simulator>(stalling);
        window_ = std::make_unique<Window>(service_->base_url());

        window_->app->output.set(text_of(home_->path() / "out"));
        window_->type("api_key_entry", KEY);
        window_->type("total_entry", QStringLiteral("1"));
        window_->click(window_->app->start);
        const auto audio_requested = [this] {
            for (const sim::Request& request : service_->requests()) {
                // Searching backwards from position 0 can match only at the very start, so this
                // asks whether the target begins with "/audio/".
                if (request.target.rfind("/audio/", 0) == 0) {
                    return true;
                }
            }
            return false;
        };
        // Makes sure the download has been requested before the window goes, so that the run is
        // caught inside it and not at an earlier step.
        QTRY_VERIFY_WITH_TIMEOUT(audio_requested(), RUN_BOUND_MS);

        // Shares ownership of the queue, which lets the test read the run's last events after the
        // window and its controller are destroyed.
        const std::shared_ptr<EventQueue> events = window_->app->controller().events();
        window_.reset();
        // Lives outside the lambda because taking the events empties the queue: the end is seen in
        // one call only, and later polls must still remember it.
        bool stopped = false;
        const auto drain = [&events, &stopped] {
            for (const Event& event : events->take_all()) {
                if (const auto* done = std::get_if<DoneEvent>(&event)) {
                    // Only a run that ended as stopped counts. Closing the window must have asked
                    // for the stop, since nobody clicked the button.
                    stopped = done->status == "Proceso detenido";
                }
            }
            return stopped;
        };
        QVERIFY(!drain());  // the download still hangs: nobody waited for it
        service_->stop();   // ends the stalled body
        QTRY_VERIFY_WITH_TIMEOUT(drain(), RUN_BOUND_MS);
        // The thread is gone once it has dropped its share of the queue.
        QTRY_COMPARE_WITH_TIMEOUT(events.use_count(), 1L, RUN_BOUND_MS);
    }

private:
    // Declared in the order of dependence. Members are destroyed in reverse, so even without
    // cleanup() the window would go first and the home last.
    std::unique_ptr<IsolatedHome> home_;
    std::unique_ptr<sim::Simulator> service_;
    std::unique_ptr<Window> window_;
};

// Supplies main() with the Qt application that the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
