#include "ui/desktop/stay_awake.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QThread>

#include <memory>
#include <string>
#include <vector>

#include "fake_services.h"
#include "bus_environment.h"

namespace morvesk::desktop::test {
namespace {

const QString LOGIN = QStringLiteral("org.freedesktop.login1");
const QString SCREEN_SAVER = QStringLiteral("org.freedesktop.ScreenSaver");

// The fakes answer on a thread of their own while the code under test blocks on its call.
class StayAwakeTest : public testing::Test {
protected:
    void SetUp() override
    {
        services_.start();
        login_.moveToThread(&services_);
        saver_.moveToThread(&services_);
    }
    void TearDown() override
    {
        for (auto& [name, service] : owned_) {
            QDBusConnection bus(name);
            bus.unregisterService(service);
            bus.unregisterObject(service == LOGIN ? QStringLiteral("/org/freedesktop/login1")
                                                  : QStringLiteral("/org/freedesktop/ScreenSaver"));
            QDBusConnection::disconnectFromBus(name);
        }
        services_.quit();
        services_.wait();
    }

    void offer(PrivateBus& bus, const QString& service, const QString& path, QObject& fake)
    {
        const QString name = QStringLiteral("fake-%1").arg(owned_.size());
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), name);
        ASSERT_TRUE(connection.isConnected());
        ASSERT_TRUE(connection.registerObject(path, &fake, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(connection.registerService(service));
        owned_.emplace_back(name, service);
    }
    void offer_login_manager() { offer(system_bus(), LOGIN, QStringLiteral("/org/freedesktop/login1"), login_); }
    void offer_screen_saver()
    {
        offer(session_bus(), SCREEN_SAVER, QStringLiteral("/org/freedesktop/ScreenSaver"), saver_);
    }

    LogSink log_into(std::vector<std::string>& lines)
    {
        return [&lines](const std::string& line) { lines.push_back(line); };
    }

    QThread services_;
    FakeLoginManager login_;
    FakeScreenSaver saver_;
    std::vector<std::pair<QString, QString>> owned_;  // connection name, service
};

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
    EXPECT_EQ(saver_.calls().value(1), QStringLiteral("UnInhibit|4242"));
    EXPECT_TRUE(lines.empty());
}

TEST_F(StayAwakeTest, NothingToAskIsOneLineAndTheRunGoesOn)
{
    std::vector<std::string> lines;
    const StayAwake awake(log_into(lines));
    EXPECT_FALSE(awake.held());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "Aviso: no se pudo evitar que el equipo se suspenda durante la generación; si la ejecución es "
              "larga, desactiva la suspensión automática. (ni el gestor de sesiones "
              "(org.freedesktop.DBus.Error.ServiceUnknown) ni el salvapantallas "
              "(org.freedesktop.DBus.Error.ServiceUnknown) lo permiten)");
}

}  // namespace
}  // namespace morvesk::desktop::test

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return morvesk::desktop::test::run_tests(argc, argv);
}
