/*
 * Checks whom StayAwake asks to keep the machine awake and how it lets go: the login manager
 * first, the screen saver if there is none, and one log line if neither answers. The suite starts
 * two private buses and points the environment at them; a test then registers the fakes it needs
 * and builds StayAwake on its own thread while the fakes answer on another. Teardown takes the
 * names off the buses again, so a test begins with no service present.
 */
#include "desktop/stay_awake.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QThread>

#include <memory>
#include <string>
#include <vector>

#include "fake_services.h"
#include "private_bus.h"

namespace morvesk::desktop::test {
namespace {

const QString LOGIN = QStringLiteral("org.freedesktop.login1");
const QString SCREEN_SAVER = QStringLiteral("org.freedesktop.ScreenSaver");

// Two private buses stand in for the system's and the session's; the fakes answer on a
// thread of their own while the code under test blocks on its call.
class StayAwakeTest : public testing::Test {
protected:
    // The buses last for the whole suite because Qt keeps its default bus connections for the life
    // of the process; new addresses for a later test would go unnoticed.
    static void SetUpTestSuite()
    {
        system_bus_ = new PrivateBus;
        session_bus_ = new PrivateBus;
        ASSERT_FALSE(system_bus_->address().isEmpty());
        ASSERT_FALSE(session_bus_->address().isEmpty());
        // Before anything in the process asks Qt for either bus.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", system_bus_->address().toUtf8());
        qputenv("DBUS_SESSION_BUS_ADDRESS", session_bus_->address().toUtf8());
    }
    static void TearDownTestSuite()
    {
        delete system_bus_;
        delete session_bus_;
    }

    void SetUp() override
    {
        services_.start();
        // Qt delivers incoming D-Bus calls on the thread the object lives in. Left on the test's
        // thread, a fake could not answer while that thread waits for the reply.
        login_.moveToThread(&services_);
        saver_.moveToThread(&services_);
    }
    void TearDown() override
    {
        // Names and objects go while the service thread still runs, and the connection is dropped
        // by name so that the next test can use "fake-0" again.
        for (auto& [name, service] : owned_) {
            QDBusConnection bus(name);
            bus.unregisterService(service);
            // The path is derived from the service name and must match the one given in the offer
            // helpers.
            bus.unregisterObject(service == LOGIN ? QStringLiteral("/org/freedesktop/login1")
                                                  : QStringLiteral("/org/freedesktop/ScreenSaver"));
            QDBusConnection::disconnectFromBus(name);
        }
        services_.quit();
        // The thread must have ended before the fixture's members are destroyed: a QThread may not
        // be destroyed while running, and the fakes belong to it.
        services_.wait();
    }

    void offer(PrivateBus& bus, const QString& service, const QString& path, QObject& fake)
    {
        // The count of earlier offers makes the name unique within a test: "fake-0", then
        // "fake-1".
        const QString name = QStringLiteral("fake-%1").arg(owned_.size());
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), name);
        ASSERT_TRUE(connection.isConnected());
        // The object is registered before the service name, so whoever sees the name finds the
        // object behind it.
        ASSERT_TRUE(connection.registerObject(path, &fake, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(connection.registerService(service));
        owned_.emplace_back(name, service);
    }
    void offer_login_manager() { offer(*system_bus_, LOGIN, QStringLiteral("/org/freedesktop/login1"), login_); }
    void offer_screen_saver()
    {
        offer(*session_bus_, SCREEN_SAVER, QStringLiteral("/org/freedesktop/ScreenSaver"), saver_);
    }

    // The sink keeps a reference, so the vector must outlive the StayAwake that writes to it; the
    // tests declare it first.
    LogSink log_into(std::vector<std::string>& lines)
    {
        return [&lines](const std::string& line) { lines.push_back(line); };
    }

    static inline PrivateBus* system_bus_ = nullptr;
    static inline PrivateBus* session_bus_ = nullptr;
    QThread services_;
    FakeLoginManager login_;
    FakeScreenSaver saver_;
    std::vector<std::pair<QString, QString>> owned_;  // connection name, service
};

// Both services are on offer, so the screen saver's empty call list shows that the login manager
// is preferred and not merely used as well.
TEST_F(StayAwakeTest, LoginManagerLockIsHeldForTheRunAndClosedAfter)
{
    offer_login_manager();
    offer_screen_saver();
    std::vector<std::string> lines;
    {
        const StayAwake awake(log_into(lines));
        EXPECT_TRUE(awake.held());
        EXPECT_EQ(login_.calls(),
                  QStringList{QStringLiteral("Inhibit|sleep:idle|Morvesk Music Generator|Generando canciones|block")});
        // A wait of 0 ms only looks: the lock must still be open while the object lives.
        EXPECT_FALSE(login_.released(0));
    }
    // A bound that only catches a descriptor left open.
    EXPECT_TRUE(login_.released(5000));
    EXPECT_TRUE(saver_.calls().isEmpty());
    EXPECT_TRUE(lines.empty());
}

TEST_F(StayAwakeTest, ScreenSaverStandsInWithoutALoginManager)
{
    offer_screen_saver();
    std::vector<std::string> lines;
    {
        const StayAwake awake(log_into(lines));
        EXPECT_TRUE(awake.held());
        EXPECT_EQ(saver_.calls(), QStringList{QStringLiteral("Inhibit|Morvesk Music Generator|Generando canciones")});
    }
    // value(1) gives an empty string if there was no second call, so a missing release fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(saver_.calls().value(1), QStringLiteral("UnInhibit|4242"));
    EXPECT_TRUE(lines.empty());
}

// Both buses run but nobody owns either name, which is why the message carries ServiceUnknown
// twice.
TEST_F(StayAwakeTest, NothingToAskIsOneLineAndTheRunGoesOn)
{
    std::vector<std::string> lines;
    const StayAwake awake(log_into(lines));
    EXPECT_FALSE(awake.held());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "No se pudo impedir que el equipo se suspenda: ni el gestor de sesiones "
              "(org.freedesktop.DBus.Error.ServiceUnknown) ni el salvapantallas "
              "(org.freedesktop.DBus.Error.ServiceUnknown) lo permiten.");
}

}  // namespace
}  // namespace morvesk::desktop::test

int main(int argc, char** argv)
{
    // Qt's event handling and D-Bus need the application object, so it is created before any test
    // runs.
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
