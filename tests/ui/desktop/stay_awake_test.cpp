#include "ui/desktop/stay_awake.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fake_services.h"
#include "bus_environment.h"

namespace morvesk::desktop::test {
namespace {

const QString LOGIN = QStringLiteral("org.freedesktop.login1");
const QString SCREEN_SAVER = QStringLiteral("org.freedesktop.ScreenSaver");

using namespace std::chrono_literals;

constexpr auto BOUND = 10s;  // only catches a hang

// The lines said, from whichever thread says them.
class Lines {
public:
    LogSink sink()
    {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
            said_.notify_all();
        };
    }
    std::vector<std::string> wait_for(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        said_.wait_for(lock, BOUND, [&] { return lines_.size() >= count; });
        return lines_;
    }
    std::vector<std::string> now()
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::condition_variable said_;
    std::vector<std::string> lines_;
};

// The fakes answer on a thread of their own while the code under test blocks on its call.
class StayAwakeTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Once moved, the fakes have their slots run by the event loop of services_, which is free
        // to answer while the test's thread is blocked.
        services_.start();
        login_.moveToThread(&services_);
        saver_.moveToThread(&services_);
    }
    void TearDown() override
    {
        // Names and objects are withdrawn while the thread still runs, and the connections are
        // dropped so that the next test can use "fake-0" again for a new one.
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
        // The name must be new each time, since connectToBus returns the existing connection for a
        // name in use. The count gives "fake-0", then "fake-1".
        const QString name = QStringLiteral("fake-%1").arg(owned_.size());
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), name);
        ASSERT_TRUE(connection.isConnected());
        ASSERT_TRUE(connection.registerObject(path, &fake, QDBusConnection::ExportAllSlots));
        // The object is registered before the service name, so a caller that finds the name also
        // finds the object behind it.
        ASSERT_TRUE(connection.registerService(service));
        owned_.emplace_back(name, service);
    }
    void offer_login_manager() { offer(system_bus(), LOGIN, QStringLiteral("/org/freedesktop/login1"), login_); }
    void offer_screen_saver()
    {
        offer(session_bus(), SCREEN_SAVER, QStringLiteral("/org/freedesktop/ScreenSaver"), saver_);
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
    Lines lines;
    {
        const StayAwake awake(lines.sink());
        EXPECT_TRUE(awake.held_within(BOUND));
        EXPECT_EQ(login_.calls(),
                  QStringList{QStringLiteral("Inhibit|sleep:idle|Morvesk Music Generator|Generando canciones|block")});
        EXPECT_FALSE(login_.released(0));
    }
    // A bound that only catches a descriptor left open.
    EXPECT_TRUE(login_.released(5000));
    EXPECT_TRUE(saver_.calls().isEmpty());
    EXPECT_TRUE(lines.now().empty());
}

TEST_F(StayAwakeTest, ScreenSaverStandsInWithoutALoginManager)
{
    offer_screen_saver();
    Lines lines;
    {
        const StayAwake awake(lines.sink());
        EXPECT_TRUE(awake.held_within(BOUND));
        EXPECT_EQ(saver_.calls(), QStringList{QStringLiteral("Inhibit|Morvesk Music Generator|Generando canciones")});
    }
    // Let go before the owner is gone.
    EXPECT_EQ(saver_.calls().value(1), QStringLiteral("UnInhibit|4242"));
    EXPECT_TRUE(lines.now().empty());
}

TEST_F(StayAwakeTest, NothingToAskIsOneLineAndTheRunGoesOn)
{
    Lines lines;
    const StayAwake awake(lines.sink());
    const std::vector<std::string> said = lines.wait_for(1);
    EXPECT_FALSE(awake.held_within(0ms));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0],
              "Aviso: no se pudo evitar que el equipo se suspenda durante la generación; si la ejecución es "
              "larga, desactiva la suspensión automática. (ni el gestor de sesiones "
              "(org.freedesktop.DBus.Error.ServiceUnknown) ni el salvapantallas "
              "(org.freedesktop.DBus.Error.ServiceUnknown) lo permiten)");
}

// A desktop that takes the calls and never answers: the work is not held up by asking, by
// the answer that never comes, nor by ending; one line says so, as for a desktop without
// the services; a grant that comes too late is let go at once.
TEST_F(StayAwakeTest, SilentDesktopHoldsUpNothingAndIsOneLine)
{
    SilentLoginManager silent_login;
    SilentScreenSaver silent_saver;
    silent_login.moveToThread(&services_);
    silent_saver.moveToThread(&services_);
    offer(system_bus(), LOGIN, QStringLiteral("/org/freedesktop/login1"), silent_login);
    offer(session_bus(), SCREEN_SAVER, QStringLiteral("/org/freedesktop/ScreenSaver"), silent_saver);
    Lines lines;
    const auto asked = std::chrono::steady_clock::now();
    {
        const StayAwake awake(lines.sink());
        // Well below the 10 s a silent bus would hold the two calls for.
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s);
        const std::vector<std::string> said = lines.wait_for(1);
        ASSERT_EQ(said.size(), 1u);
        // Either both calls ran out, or the time given to the desktop did first.
        EXPECT_TRUE(said[0] == cannot_stay_awake_line("ni el gestor de sesiones (no respondió) ni el "
                                                      "salvapantallas (no respondió) lo permiten") ||
                    said[0] == cannot_stay_awake_line("el escritorio no respondió a tiempo"))
            << said[0];
        EXPECT_FALSE(awake.held_within(0ms));
        EXPECT_GE(silent_login.calls(), 1);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
    EXPECT_EQ(lines.now().size(), 1u);
}

// The ways out that skip destructors still let every granted block go.
TEST_F(StayAwakeTest, EveryBlockIsLetGoOnTheWayOut)
{
    offer_login_manager();
    Lines lines;
    const StayAwake awake(lines.sink());
    ASSERT_TRUE(awake.held_within(BOUND));
    EXPECT_FALSE(login_.released(0));
    let_go_of_every_block();
    EXPECT_TRUE(login_.released(5000));
    EXPECT_FALSE(awake.held_within(0ms));
}

}  // namespace
}  // namespace morvesk::desktop::test

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return morvesk::desktop::test::run_tests(argc, argv);
}
