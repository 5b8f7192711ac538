// The command line against desktops that answer, that never answer, and buses that take a
// connection and say nothing: the run starts and stops at once, and every inhibitor it was
// granted is let go on every way out.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QThread>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "bus_environment.h"
#include "fake_services.h"
#include "simulator/simulator.h"
#include "support/child_process.h"
#include "support/silent_bus.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace morvesk::desktop::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using morvesk::test::ChildProcess;

constexpr const char* KEY = "desktop-cli-key";
const QString LOGIN = QStringLiteral("org.freedesktop.login1");
const QString LOGIN_PATH = QStringLiteral("/org/freedesktop/login1");
const QString SCREEN_SAVER = QStringLiteral("org.freedesktop.ScreenSaver");
const QString SCREEN_SAVER_PATH = QStringLiteral("/org/freedesktop/ScreenSaver");
const std::string CANNOT_STAY_AWAKE = "no se pudo evitar que el equipo se suspenda";

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

class CliDesktopTest : public testing::Test {
protected:
    void SetUp() override { services_.start(); }
    void TearDown() override
    {
        for (const QString& name : connections_) {
            QDBusConnection bus(name);
            bus.unregisterService(LOGIN);
            bus.unregisterService(SCREEN_SAVER);
            bus.unregisterObject(LOGIN_PATH);
            bus.unregisterObject(SCREEN_SAVER_PATH);
            QDBusConnection::disconnectFromBus(name);
        }
        services_.quit();
        services_.wait();
    }

    // The fake answers (or keeps silent) on a thread of its own.
    void offer(PrivateBus& bus, const QString& service, const QString& path, QObject& fake)
    {
        fake.moveToThread(&services_);
        const QString name = QStringLiteral("fake-%1").arg(connections_.size());
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), name);
        connections_ << name;
        ASSERT_TRUE(connection.isConnected());
        ASSERT_TRUE(connection.registerObject(path, &fake, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(connection.registerService(service));
    }

    ChildProcess start(const sim::Simulator& simulator, const std::map<std::string, std::string>& buses = {})
    {
        std::map<std::string, std::string> environment = {
            {"HOME", home_.path().string()},
            {"APPDATA", (home_.path() / "appdata").string()},
            {"MORVESK_API_BASE_URL", simulator.base_url()},
            {"MORVESK_API_KEY", KEY},
        };
        for (const auto& [name, value] : buses) environment[name] = value;
        const fs::path output = home_.path() / ("cli-" + std::to_string(++runs_) + ".out");
        return ChildProcess(MORVESK_CLI_PATH, {"--total", "1", "--output", (home_.path() / "out").string()},
                            environment, output);
    }

    static sim::Options waiting_service()
    {
        sim::Options options;
        options.api_key = KEY;
        options.task_duration = 1h;  // the run sits in its wait until stopped
        return options;
    }

    QThread services_;
    QStringList connections_;
    morvesk::test::TempDir home_;
    int runs_ = 0;
};

// Desktop services that never answer are not waited on: a login manager and a screen
// saver would hold the start for 10 s and the first Ctrl-C for 9 s, a bus that takes the
// connection and says nothing the start for ever. The run starts and stops at once, with
// one line.
TEST_F(CliDesktopTest, SilentDesktopHoldsUpNeitherTheStartNorTheFirstCtrlC)
{
    SilentLoginManager silent_login;
    SilentScreenSaver silent_saver;
    offer(system_bus(), LOGIN, LOGIN_PATH, silent_login);
    offer(session_bus(), SCREEN_SAVER, SCREEN_SAVER_PATH, silent_saver);
    const morvesk::test::SilentBus wedged;
    ASSERT_FALSE(wedged.address().empty());
    const morvesk::test::SilentBus hello_unanswered(morvesk::test::SilentBus::Silent::after_the_handshake);
    ASSERT_FALSE(hello_unanswered.address().empty());
    struct Case {
        const char* name;
        std::map<std::string, std::string> buses;
    };
    const std::vector<Case> cases = {
        {"services that never answer", {}},
        {"buses that never answer",
         {{"DBUS_SESSION_BUS_ADDRESS", wedged.address()}, {"DBUS_SYSTEM_BUS_ADDRESS", wedged.address()}}},
        {"a session bus that never answers", {{"DBUS_SESSION_BUS_ADDRESS", wedged.address()}}},
        {"buses that never answer the Hello",
         {{"DBUS_SESSION_BUS_ADDRESS", hello_unanswered.address()},
          {"DBUS_SYSTEM_BUS_ADDRESS", hello_unanswered.address()}}},
    };
    sim::Simulator simulator(waiting_service());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto started = std::chrono::steady_clock::now();
        auto cli = start(simulator, c.buses);
        ASSERT_TRUE(cli.wait_for_output("Lote 1: enviando 1 canciones.", 30s)) << cli.output();
        // Well below the 10 s a silent bus would hold the calls for, with room for a loaded machine.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 4s) << cli.output();
        ASSERT_TRUE(cli.wait_for_output("esperando y descargando 1 resultados", 30s)) << cli.output();
        const auto asked = std::chrono::steady_clock::now();
        cli.signal(SIGINT);
        EXPECT_EQ(cli.wait(30s), 130) << cli.output();
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 4s) << cli.output();
        const std::string text = cli.output();
        EXPECT_NE(text.find("Proceso detenido."), std::string::npos) << text;
        EXPECT_EQ(occurrences(text, CANNOT_STAY_AWAKE), 1u) << text;
    }
    EXPECT_GE(silent_login.calls(), 1);
}

enum class WayOut { end, first_ctrl_c, second_ctrl_c };

// Runs the command line to `way` out, with a service that grants the inhibitor; `granted`
// tells once the service has handed it out.
void run_to(WayOut way, const std::function<ChildProcess(const sim::Simulator&)>& start,
            const std::function<bool()>& granted)
{
    sim::Options options;
    options.api_key = KEY;
    options.task_duration = way == WayOut::end ? 0ms : std::chrono::milliseconds(1h);
    options.versions = 1;
    sim::Simulator simulator(options);
    if (way == WayOut::second_ctrl_c) {
        // A creation answer trickling in keeps the run busy: only the second Ctrl-C ends it.
        simulator.script("create", {200, "application/json", std::string(1000, ' ') + "{}", {},
                                    sim::Canned::Flow::Trickle, 200ms});
    }
    auto cli = start(simulator);
    ASSERT_TRUE(morvesk::test::wait_until(granted, 30s)) << cli.output();
    switch (way) {
    case WayOut::end:
        EXPECT_EQ(cli.wait(60s), 0) << cli.output();
        break;
    case WayOut::first_ctrl_c:
        ASSERT_TRUE(cli.wait_for_output("esperando y descargando 1 resultados", 30s)) << cli.output();
        cli.signal(SIGINT);
        EXPECT_EQ(cli.wait(30s), 130) << cli.output();
        break;
    case WayOut::second_ctrl_c:
        ASSERT_TRUE(morvesk::test::wait_until([&] { return simulator.creation_requests() > 0; }, 30s));
        cli.signal(SIGINT);
        ASSERT_TRUE(cli.wait_for_output("Deteniendo", 30s)) << cli.output();
        cli.signal(SIGINT);
        EXPECT_EQ(cli.wait(30s), 130) << cli.output();
        EXPECT_EQ(cli.output().find("Proceso detenido."), std::string::npos) << cli.output();
        break;
    }
    EXPECT_EQ(cli.output().find(CANNOT_STAY_AWAKE), std::string::npos) << cli.output();
}

const std::vector<std::pair<WayOut, const char*>> WAYS_OUT = {
    {WayOut::end, "the end"}, {WayOut::first_ctrl_c, "a first Ctrl-C"}, {WayOut::second_ctrl_c, "a second Ctrl-C"}};

TEST_F(CliDesktopTest, LoginManagerLockIsLetGoOnEveryWayOut)
{
    FakeLoginManager login;
    offer(system_bus(), LOGIN, LOGIN_PATH, login);
    int asked = 0;
    for (const auto& [way, name] : WAYS_OUT) {
        SCOPED_TRACE(name);
        ++asked;
        run_to(way, [this](const sim::Simulator& simulator) { return start(simulator); },
               [&] { return login.calls().size() >= asked; });
        // A bound that only catches a descriptor left open.
        EXPECT_TRUE(login.released(5000));
    }
}

TEST_F(CliDesktopTest, ScreenSaverInhibitionIsLetGoOnEveryWayOut)
{
    FakeScreenSaver saver;
    offer(session_bus(), SCREEN_SAVER, SCREEN_SAVER_PATH, saver);
    for (const auto& [way, name] : WAYS_OUT) {
        SCOPED_TRACE(name);
        const int before = static_cast<int>(saver.calls().size());
        run_to(way, [this](const sim::Simulator& simulator) { return start(simulator); },
               [&] { return saver.calls().size() > before; });
        EXPECT_EQ(saver.calls().mid(before),
                  (QStringList{QStringLiteral("Inhibit|Morvesk Music Generator|Generando canciones"),
                               QStringLiteral("UnInhibit|4242")}));
    }
}

}  // namespace
}  // namespace morvesk::desktop::test

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return morvesk::desktop::test::run_tests(argc, argv);
}
