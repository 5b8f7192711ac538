/*
 * Runs a separate program that closes its own window in the middle of a download, and checks that
 * it exits with 0 in time, without sanitizer reports or song files left behind.
 */
#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(ClosingTheWindow, DuringADownloadEndsTheProcessPromptly)
{
    morvesk::test::TempDir home;
    const fs::path output = home.path() / "canciones";
    // The child gets a home of its own, needs no display with the offscreen platform, and finds no
    // bus at the given addresses, so the machine's desktop plays no part.
    morvesk::test::ChildProcess program(
        CLOSE_PROGRAM_PATH, {output.string()},
        {{"HOME", home.path().string()},
         {"APPDATA", (home.path() / "appdata").string()},
         {"QT_QPA_PLATFORM", "offscreen"},
         {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"},
         {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus"}},
        home.path() / "program.out");

    // The program prints this word once the simulator has seen an audio request, just before it
    // closes the window, so the two seconds below start there.
    ASSERT_TRUE(program.wait_for_output("CLOSING", 60s)) << program.output();
    // The stalled download would hold a waiting process for a minute: two seconds only
    // tells a prompt exit from a hang.
    EXPECT_EQ(program.wait(2s), 0) << program.output();
    EXPECT_EQ(program.output().find("Sanitizer"), std::string::npos) << program.output();

    for (const auto& entry : fs::recursive_directory_iterator(output)) {
        EXPECT_NE(entry.path().extension(), ".mp3") << "a partial download took the song's name";
        EXPECT_NE(entry.path().extension(), ".part") << "the partial download was left behind";
    }
}

}  // namespace
