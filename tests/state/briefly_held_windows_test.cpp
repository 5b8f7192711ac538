// The settings are saved even when another program holds the file for a moment.
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <windows.h>

#include "engine/storage/file_layer.h"
#include "engine/storage/windows_handle.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(BrieflyHeld, SettingsSaveWaitsForAFileHeldForAMoment)
{
    morvesk::test::TempDir dir;
    const fs::path settings = dir.path() / "settings.json";
    morvesk::test::write_file(settings, "{}");
    // No sharing at all, as a scanner opens it.
    morvesk::WindowsHandle held(::CreateFileW(settings.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held.valid());
    std::jthread release([&held] {
        std::this_thread::sleep_for(400ms);
        held = morvesk::WindowsHandle();
    });

    EXPECT_TRUE(morvesk::files::replace_durably(settings, R"({"output": "C:\\Música"})").ok());
    release.join();
    EXPECT_EQ(morvesk::test::read_file(settings), R"({"output": "C:\\Música"})");
}
