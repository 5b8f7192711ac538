// What the desktop hears of a run in the window: the launcher's progress, the notification
// at the end, and the inhibitor held for the worker's job, against fakes on private buses.
#include "ui/app/desktop_feedback.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

#include "bus_environment.h"
#include "fake_services.h"
#include "simulator/simulator.h"
#include "ui/app/run_controller.h"

namespace morvesk::desktop::test {
namespace {

using ui::RunController;

constexpr int BOUND_MS = 10'000;  // only catches a hang

const QString ENTRY = QStringLiteral("application://io.github.morvesk.MusicGenerator.desktop|");

// Pumps Qt's events until `done` holds or the bound passes.
bool pump_until(const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(BOUND_MS);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

class DesktopFeedbackTest : public testing::Test {
protected:
    void SetUp() override
    {
        services_.start();
        for (QObject* fake : std::initializer_list<QObject*>{&dock_, &notifications_, &login_}) {
            fake->moveToThread(&services_);
        }
        // A dock listens to every launcher entry; the round trip makes sure the bus has its
        // match rule before anything is sent.
        QDBusConnection dock = connect_to(session_bus(), "dock");
        ASSERT_TRUE(dock.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                 QStringLiteral("Update"), &dock_, SLOT(Update(QString, QVariantMap))));
        dock.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                 QStringLiteral("/org/freedesktop/DBus"),
                                                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    }
    void TearDown() override
    {
        for (const QString& name : connections_) QDBusConnection::disconnectFromBus(name);
        services_.quit();
        services_.wait();
    }

    QDBusConnection connect_to(PrivateBus& bus, const char* name)
    {
        connections_ << QString::fromLatin1(name);
        return QDBusConnection::connectToBus(bus.address(), QString::fromLatin1(name));
    }
    void offer(PrivateBus& bus, const char* name, const QString& service, const QString& path, QObject& fake)
    {
        QDBusConnection connection = connect_to(bus, name);
        ASSERT_TRUE(connection.registerObject(path, &fake, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(connection.registerService(service));
    }
    void offer_notifications()
    {
        offer(session_bus(), "notifications", QStringLiteral("org.freedesktop.Notifications"),
              QStringLiteral("/org/freedesktop/Notifications"), notifications_);
    }

    QThread services_;
    FakeDock dock_;
    FakeNotifications notifications_;
    FakeLoginManager login_;
    QStringList connections_;
};

// The launcher follows the run: progress while it goes, held while waiting or stopping,
// cleared at a clean end; the window, never shown, is not the active one.
TEST_F(DesktopFeedbackTest, LauncherFollowsTheRunAndTheEndIsNotified)
{
    offer_notifications();
    QWidget window;
    RunController controller;
    new ui::DesktopFeedback(controller, window);
    EventQueue& events = *controller.events();
    events.put(ProgressEvent{1, 4});
    events.put(NetworkWaitEvent{true});
    events.put(NetworkWaitEvent{false});
    events.put(ProgressEvent{5, 4});  // never past the end
    events.put(DoneEvent{"Proceso finalizado", 4, 4, false});
    controller.pump();

    ASSERT_TRUE(dock_.wait_for(5, BOUND_MS));
    EXPECT_EQ(dock_.heard(), (QStringList{
                                 ENTRY + "progress=0.25,progress-visible=true,urgent=false",
                                 ENTRY + "progress=0.25,progress-visible=true,urgent=false",  // paused
                                 ENTRY + "progress=0.25,progress-visible=true,urgent=false",
                                 ENTRY + "progress=1,progress-visible=true,urgent=false",
                                 ENTRY + "progress=0,progress-visible=false,urgent=false",
                             }));
    ASSERT_TRUE(notifications_.wait_for(1, BOUND_MS));
    EXPECT_EQ(notifications_.calls(),
              QStringList{"Morvesk Music Generator|0|io.github.morvesk.MusicGenerator|Generación terminada|"
                          "4 de 4 canciones guardadas.||desktop-entry=io.github.morvesk.MusicGenerator|-1"});
}

// The notification says how many songs were saved and, when some are missing, why.
TEST_F(DesktopFeedbackTest, EndNotificationSaysWhySongsAreMissing)
{
    offer_notifications();
    struct Case {
        DoneEvent done;
        QString title_and_body;
    };
    const Case cases[] = {
        {{"Proceso finalizado", 3, 50, true, RunEnd::no_credits, 0},
         "Generación terminada|3 de 50 canciones guardadas: no quedan créditos."},
        {{"Proceso detenido", 2, 10, true, RunEnd::stopped, 3},
         "Generación detenida|2 de 10 canciones guardadas. 3 ya enviada(s) se descargarán en la próxima "
         "generación."},
        {{"Proceso finalizado", 4, 5, true, RunEnd::finished, 0},
         "Generación terminada|4 de 5 canciones guardadas; algunas no se pudieron descargar: el registro de la "
         "ventana dice por qué."},
    };
    QWidget window;
    RunController controller;
    new ui::DesktopFeedback(controller, window);
    int told = 0;
    for (const Case& test : cases) {
        controller.events()->put(test.done);
        controller.pump();
        ASSERT_TRUE(notifications_.wait_for(++told, BOUND_MS));
        const QStringList fields = notifications_.calls().value(told - 1).split(u'|');
        EXPECT_EQ(fields.mid(3, 2).join(u'|'), test.title_and_body);
    }
}

// The notification offers "Abrir carpeta"; choosing it opens the run's folder.
TEST_F(DesktopFeedbackTest, EndNotificationOpensTheFolder)
{
    offer_notifications();
    QWidget window;
    RunController controller;
    int opened = 0;
    new ui::DesktopFeedback(controller, window, [&opened] { ++opened; });
    controller.events()->put(DoneEvent{"Proceso finalizado", 2, 2, false});
    controller.pump();
    ASSERT_TRUE(notifications_.wait_for(1, BOUND_MS));
    EXPECT_EQ(notifications_.calls().value(0).split(u'|').value(5), QStringLiteral("io.github.morvesk.open,Abrir carpeta"));

    // Another program's action is not ours.
    QDBusConnection service = QDBusConnection(QStringLiteral("notifications"));
    const auto invoke = [&service](const QString& key) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << uint(1) << key;
        ASSERT_TRUE(service.send(signal));
    };
    invoke(QStringLiteral("reply"));
    invoke(QStringLiteral("io.github.morvesk.open"));
    ASSERT_TRUE(pump_until([&opened] { return opened > 0; }));
    EXPECT_EQ(opened, 1);
}

// Songs missing at the end call for attention, and a new run clears it; without a
// notification service the end passes silently.
TEST_F(DesktopFeedbackTest, MissingSongsStayOnTheLauncherUntilTheNextRun)
{
    QWidget window;
    RunController controller;
    new ui::DesktopFeedback(controller, window);
    controller.events()->put(DoneEvent{"Proceso finalizado", 3, 5, true});
    controller.pump();
    ASSERT_TRUE(dock_.wait_for(1, BOUND_MS));
    EXPECT_EQ(dock_.heard().value(0), ENTRY + "progress=0,progress-visible=false,urgent=true");

    emit controller.started(5);
    ASSERT_TRUE(dock_.wait_for(2, BOUND_MS));
    EXPECT_EQ(dock_.heard().value(1), ENTRY + "progress=0,progress-visible=true,urgent=false");
    EXPECT_TRUE(notifications_.calls().isEmpty());
}

// The worker holds the login manager's lock from the start of its job and lets it go
// before the window hears that the run has ended, also when stopped.
TEST_F(DesktopFeedbackTest, RunHoldsTheInhibitorUntilItIsStopped)
{
    offer(system_bus(), "login", QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
          login_);
    sim::Options slow;
    slow.task_duration = std::chrono::seconds(30);  // the run waits on its first song until stopped
    sim::Simulator service(slow);
    QTemporaryDir folder;
    RunController controller;
    bool finished = false;
    QObject::connect(&controller, &RunController::finished, [&] { finished = true; });
    Timings timings;
    timings.submit_pause = timings.retry_pause = std::chrono::milliseconds(0);
    timings.poll_interval = std::chrono::milliseconds(20);
    controller.start({"demo-key", folder.path().toStdString(), 1, 1, service.base_url(), timings, "V5", {}});

    ASSERT_TRUE(pump_until([&] { return !login_.calls().isEmpty(); }));
    EXPECT_FALSE(login_.released(0));
    controller.stop();
    ASSERT_TRUE(pump_until([&] {
        controller.pump();
        return finished;
    }));
    EXPECT_TRUE(login_.released(0));
}

// A login manager and a screen saver that never answer hold up neither the run's start nor
// Stop (they held each for 10 s); the log says so in one line.
TEST_F(DesktopFeedbackTest, SilentDesktopHoldsUpNeitherTheRunNorStop)
{
    SilentLoginManager silent_login;
    SilentScreenSaver silent_saver;
    silent_login.moveToThread(&services_);
    silent_saver.moveToThread(&services_);
    offer(system_bus(), "silent-login", QStringLiteral("org.freedesktop.login1"),
          QStringLiteral("/org/freedesktop/login1"), silent_login);
    offer(session_bus(), "silent-saver", QStringLiteral("org.freedesktop.ScreenSaver"),
          QStringLiteral("/org/freedesktop/ScreenSaver"), silent_saver);
    sim::Options slow;
    slow.task_duration = std::chrono::seconds(30);
    sim::Simulator service(slow);
    QTemporaryDir folder;
    RunController controller;
    QStringList log;
    bool finished = false;
    QObject::connect(&controller, &RunController::lines, [&](const QStringList& lines) { log << lines; });
    QObject::connect(&controller, &RunController::finished, [&] { finished = true; });
    Timings timings;
    timings.submit_pause = timings.retry_pause = std::chrono::milliseconds(0);
    timings.poll_interval = std::chrono::milliseconds(20);
    const auto started = std::chrono::steady_clock::now();
    controller.start({"demo-key", folder.path().toStdString(), 1, 1, service.base_url(), timings, "V5", {}});
    ASSERT_TRUE(pump_until([&] {
        controller.pump();
        return service.creation_requests() > 0;
    }));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    ASSERT_TRUE(pump_until([&] {
        controller.pump();
        return log.join(QChar('\n')).contains(QStringLiteral("no se pudo evitar que el equipo se suspenda"));
    }));
    const auto asked = std::chrono::steady_clock::now();
    controller.stop();
    ASSERT_TRUE(pump_until([&] {
        controller.pump();
        return finished;
    }));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(4));
    EXPECT_EQ(log.filter(QStringLiteral("no se pudo evitar que el equipo se suspenda")).size(), 1) << log.join('\n').toStdString();
}

}  // namespace
}  // namespace morvesk::desktop::test

int main(int argc, char** argv)
{
    // No display needed, also when the tests are only listed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return morvesk::desktop::test::run_tests(argc, argv);
}
