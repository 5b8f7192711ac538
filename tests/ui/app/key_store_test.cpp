// The window and a real credential store (scripts/with-private-keyring): the window never
// waits for the store, and what the store answers lands where the user sees it.

#include <cstdlib>
#include <memory>
#include <string_view>

#include <QEventLoop>
#include <QTest>
#include <qt6keychain/keychain.h>

#include "app_harness.h"
#include "state/credentials.h"
#include "state/settings.h"

using namespace morvesk;
using namespace morvesk::ui;
using namespace morvesk::ui::test;
using namespace std::chrono_literals;

namespace {

constexpr int BOUND_MS = 30000;  // only catches a hang

const QString WARNING = QStringLiteral(
    "No se pudo guardar la API Key en el almacén de credenciales; se usará solo en esta sesión.");

std::string_view store_mode()
{
    const char* mode = std::getenv("MORVESK_TEST_STORE");
    return mode != nullptr ? mode : "";
}

void forget_stored_key()
{
    QKeychain::DeletePasswordJob job(QString::fromUtf8(state::CREDENTIAL_SERVICE.data()));
    job.setAutoDelete(false);
    job.setKey(QString::fromUtf8(state::API_KEY_ENTRY.data()));
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

// Short for the stalled store, so a test sees the window give up without waiting 10 s; the
// shipped wait for one that answers, which may take a moment on a busy machine.
std::chrono::milliseconds give_up()
{
    return store_mode() == "stalled" ? std::chrono::milliseconds(300ms) : state::STORE_WAIT;
}

}  // namespace

class KeyStoreTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        home_ = std::make_unique<IsolatedHome>();
        service_ = std::make_unique<sim::Simulator>(fast_service());
        if (store_mode() == "unlocked")
            forget_stored_key();
    }

    void cleanup()
    {
        window_.reset();
        service_.reset();
        home_.reset();
    }

    // The window is built without waiting for the store; the key fills in when the store
    // answers (an earlier version's key from the settings file when it never does), unless
    // the user has typed one meanwhile.
    void key_fills_in_when_the_store_answers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("shown");  // asked after the first frame, not at the first turn
        QTest::newRow("field left empty") << QString() << false;
        QTest::newRow("key typed first") << QStringLiteral("typed-key") << false;
        QTest::newRow("window shown") << QString() << true;
    }

    void key_fills_in_when_the_store_answers()
    {
        QFETCH(QString, typed);
        QFETCH(bool, shown);
        const bool stalled = store_mode() == "stalled";
        if (stalled) {
            QVERIFY(state::save_settings({{"api_key", "legacy-key"}}).ok());
        } else {
            QVERIFY(state::save_api_key("stored-key"));
        }
        const QString answer = stalled ? QStringLiteral("legacy-key") : QStringLiteral("stored-key");

        QWidget root;
        AppConfig config;
        config.store_wait = give_up();
        config.dialogs = std::make_shared<ScriptedDialogs>();
        auto app = make_app<App>(&root, std::move(config));
        if (shown) root.show();
        // No event has been handled yet: a window that waited for the store would hold
        // the key already.
        QCOMPARE(app->api_key.get(), QString());
        if (typed.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(app->api_key.get(), answer, BOUND_MS);
            return;
        }
        app->api_key.set(typed);
        // The keychain answers in order: once this read is back, the window's is too.
        QCOMPARE(state::load_api_key(), stalled ? std::string("legacy-key") : std::string("stored-key"));
        QCoreApplication::processEvents();
        QCOMPARE(app->api_key.get(), typed);
    }

    // Start begins the run at once; the key is saved meanwhile, and a store that never
    // answers is reported when the window gives up on it, once.
    void start_does_not_wait_for_the_store()
    {
        const bool stalled = store_mode() == "stalled";
        open();
        window_->app->output.set(QString::fromStdString((home_->path() / "out").string()));
        window_->type("api_key_entry", QStringLiteral("new-key"));
        window_->type("total_entry", QStringLiteral("1"));
        window_->click(window_->app->start);

        QVERIFY(window_->app->controller().running());
        QVERIFY(!window_->app->start->isEnabled());
        QVERIFY(!window_->logged(WARNING));

        QTRY_VERIFY_WITH_TIMEOUT(window_->log_texts().filter("Proceso finalizado:").size() == 1,
                                 BOUND_MS);
        if (stalled) {
            QTRY_VERIFY_WITH_TIMEOUT(window_->logged(WARNING), BOUND_MS);
        } else {
            QCOMPARE(state::load_api_key(), std::string("new-key"));
            QVERIFY(!window_->logged(WARNING));
        }
    }

private:
    void open()
    {
        window_ = std::make_unique<Window>(service_->base_url(), fast_timings(),
                                           [](AppConfig& config) { config.store_wait = give_up(); });
    }

    std::unique_ptr<IsolatedHome> home_;
    std::unique_ptr<sim::Simulator> service_;
    std::unique_ptr<Window> window_;
};

QTEST_MAIN(KeyStoreTest)
#include "key_store_test.moc"
