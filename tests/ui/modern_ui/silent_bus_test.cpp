// The window on a desktop whose session bus takes the connection and never answers: Qt's
// accessibility bridge would wait on it for ever when the first widget was made.
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/silent_bus.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using morvesk::test::ChildProcess;

const fs::path XVFB = "/usr/bin/Xvfb";

// A display of the test's own: the bridge is the X11 platform's, not the offscreen one's.
class Display {
public:
    explicit Display(const fs::path& folder)
        : server_(XVFB, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1600x1000x24"}, {},
                  folder / "xvfb.out")
    {
        // Its number comes on a line of its own, among whatever the server warns about.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (name_.empty() && std::chrono::steady_clock::now() < deadline) {
            std::istringstream lines(server_.output());
            for (std::string line; std::getline(lines, line) && name_.empty();) {
                if (lines.eof()) break;  // not whole yet
                if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) name_ = ":" + line;
            }
            if (name_.empty()) std::this_thread::sleep_for(20ms);
        }
    }
    // Empty when no display could be started.
    const std::string& name() const { return name_; }

private:
    ChildProcess server_;
    std::string name_;
};

TEST(SilentSessionBus, WindowAppearsWithoutTheDesktopServicesAndSaysSoOnce)
{
    if (!fs::exists(XVFB)) GTEST_SKIP() << "needs Xvfb";
    morvesk::test::TempDir home;
    const Display display(home.path());
    ASSERT_FALSE(display.name().empty());
    const morvesk::test::SilentBus bus;
    ASSERT_FALSE(bus.address().empty());
    ChildProcess program(DESKTOP_PROGRAM_PATH, {},
                         {{"HOME", home.path().string()},
                          {"APPDATA", (home.path() / "appdata").string()},
                          {"DISPLAY", display.name()},
                          {"QT_QPA_PLATFORM", "xcb"},
                          {"WAYLAND_DISPLAY", ""},
                          {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                          {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus"}},
                         home.path() / "program.out");
    ASSERT_TRUE(program.wait_for_output("END OF LOG", 60s)) << program.output();
    EXPECT_EQ(program.wait(30s), 0) << program.output();
    const std::string said = "El escritorio no responde (bus de sesión): la ventana sigue sin accesibilidad, "
                             "sin progreso en la barra de tareas y sin avisos.";
    const std::string text = program.output();
    const auto first = text.find(said);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(said, first + 1), std::string::npos) << text;
}

}  // namespace
