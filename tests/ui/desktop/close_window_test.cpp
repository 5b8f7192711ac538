// The real program's window closed in the middle of a run: the process ends at once, and
// the inhibitor its run was granted is let go first.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QThread>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "bus_environment.h"
#include "fake_services.h"
#include "simulator/simulator.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace morvesk::desktop::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs the real program as a child process against fakes on private buses, closes its window while
// a run is going, and reads from the fake whether the inhibitor was given back. The fakes answer
// on the fixture's own thread, so the test's thread is free to block on the child. A test offers
// its fake first, then calls close_during_a_run, and looks at the fake's record last.
constexpr const char* KEY = "desktop-close-key";

class CloseWindowTest : public testing::Test {
protected:
    void SetUp() override { services_.start(); }
    void TearDown() override
    {
        for (const QString& name : connections_) QDBusConnection::disconnectFromBus(name);
        // A QThread must have finished before it is destroyed, so its loop is told to quit and
        // then waited for.
        services_.quit();
        services_.wait();
    }

    void offer(PrivateBus& bus, const QString& service, const QString& path, QObject& fake)
    {
        // Moved before it is registered, so that its slots run on the service thread from the
        // first call on.
        fake.moveToThread(&services_);
        // Names start again at fake-0 in the next test. connectToBus returns the existing
        // connection for a name already in use, which is why TearDown drops them.
        const QString name = QStringLiteral("fake-%1").arg(connections_.size());
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), name);
        connections_ << name;
        ASSERT_TRUE(connection.registerObject(path, &fake, QDBusConnection::ExportAllSlots));
        // The name comes last: a caller that finds the service also finds its object.
        ASSERT_TRUE(connection.registerService(service));
    }

    // Starts a run in the window, waits until `granted`, closes the window.
    void close_during_a_run(const std::function<bool()>& granted)
    {
        sim::Options options;
        options.api_key = KEY;
        options.task_duration = 1h;  // the run sits in its wait
        // The simulator and the folder are declared before the program, so they are destroyed
        // after it.
        sim::Simulator simulator(options);
        morvesk::test::TempDir home;
        const fs::path close_file = home.path() / "close-now";
        morvesk::test::ChildProcess program(DESKTOP_PROGRAM_PATH,
                                            {(home.path() / "out").string(), close_file.string()},
                                            {{"HOME", home.path().string()},
                                             {"APPDATA", (home.path() / "appdata").string()},
                                             {"QT_QPA_PLATFORM", "offscreen"},
                                             {"MORVESK_API_KEY", KEY},
                                             {"MORVESK_API_BASE_URL", simulator.base_url()}},
                                            home.path() / "program.out");
        // Closing any earlier would prove nothing, as there would be no inhibitor to let go.
        ASSERT_TRUE(morvesk::test::wait_until(granted, 60s)) << program.output();
        // The temporary stream is flushed and closed at the semicolon, before the wait for the
        // program's answer begins.
        std::ofstream(close_file) << "now";
        ASSERT_TRUE(program.wait_for_output("CLOSING", 60s)) << program.output();
        EXPECT_EQ(program.wait(30s), 0) << program.output();
    }

    QThread services_;
    QStringList connections_;
};

TEST_F(CloseWindowTest, LoginManagerLockIsLetGo)
{
    FakeLoginManager login;
    offer(system_bus(), QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"), login);
    close_during_a_run([&] { return !login.calls().isEmpty(); });
    EXPECT_TRUE(login.released(5000));
}

// A process that ends without running its destructors still says UnInhibit.
TEST_F(CloseWindowTest, ScreenSaverInhibitionIsLetGo)
{
    FakeScreenSaver saver;
    offer(session_bus(), QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
          saver);
    close_during_a_run([&] { return !saver.calls().isEmpty(); });
    // 4242 is the cookie the fake's Inhibit hands out, so the second entry shows that same cookie
    // coming back. Comparing the whole list also rules out a second Inhibit.
    EXPECT_EQ(saver.calls(), (QStringList{QStringLiteral("Inhibit|Morvesk Music Generator|Generando canciones"),
                                          QStringLiteral("UnInhibit|4242")}));
}

}  // namespace
}  // namespace morvesk::desktop::test

int main(int argc, char** argv)
{
    // No GUI application is needed here, since the window lives in the child process.
    QCoreApplication app(argc, argv);
    return morvesk::desktop::test::run_tests(argc, argv);
}
