// A finished download is published, the catalogue appended to and the journal compacted even
// when another program holds the file for a moment (antivirus, the search indexer,
// OneDrive); one held for good keeps its cause.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "engine/storage/catalogue.h"
#include "engine/storage/file_layer.h"
#include "engine/storage/list_file.h"
#include "engine/storage/system_error_text.h"
#include "engine/storage/windows_handle.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Opened with no sharing at all, as a scanner does.
morvesk::WindowsHandle hold(const fs::path& path)
{
    return morvesk::WindowsHandle(::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

TEST(BrieflyHeld, PublishWaitsForAFileHeldForAMoment)
{
    morvesk::test::TempDir dir;
    const fs::path part = dir.path() / "Cancion_1.mp3.part";
    const fs::path mp3 = dir.path() / "Cancion_1.mp3";
    morvesk::test::write_file(part, "ID3");
    morvesk::WindowsHandle held = hold(part);
    ASSERT_TRUE(held.valid());
    std::jthread release([&held] {
        std::this_thread::sleep_for(400ms);
        held = morvesk::WindowsHandle();
    });

    EXPECT_TRUE(morvesk::files::rename_without_replacing(part, mp3));
    EXPECT_EQ(morvesk::test::read_file(mp3), "ID3");
}

TEST(BrieflyHeld, AFileHeldForGoodFailsWithItsOwnCause)
{
    morvesk::test::TempDir dir;
    const fs::path part = dir.path() / "a.mp3.part";
    morvesk::test::write_file(part, "ID3");
    const morvesk::WindowsHandle held = hold(part);
    ASSERT_TRUE(held.valid());

    const auto started = std::chrono::steady_clock::now();
    const auto renamed = morvesk::files::rename_without_replacing(part, dir.path() / "a.mp3");
    ASSERT_FALSE(renamed);
    const std::error_code error = renamed.error().code;
    EXPECT_EQ(error, std::error_code(ERROR_SHARING_VIOLATION, std::system_category()));
    EXPECT_NE(morvesk::system_error_text(error), std::error_code(EINVAL, std::generic_category()).message());
    // Tried again for a while, and not for ever (a bound that only catches a hang).
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_FALSE(fs::exists(dir.path() / "a.mp3"));
}

TEST(BrieflyHeld, CatalogueAndJournalWaitForAFileHeldForAMoment)
{
    const struct {
        const char* name;
        const char* file;
        std::function<bool(const fs::path&)> change;  // true when it succeeded
        const char* after;
    } cases[] = {
        {"catalogue row", "catalogo.csv",
         [](const fs::path& file) { return morvesk::files::append_locked(file, "cabecera\r\n", "fila\r\n").ok(); },
         "antes\r\nfila\r\n"},
        {"journal compaction", "suno-journal.jsonl",
         [](const fs::path& file) { return morvesk::files::replace_durably(file, "compacto\n").ok(); },
         "compacto\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        morvesk::test::TempDir dir;
        const fs::path file = dir.path() / c.file;
        morvesk::test::write_file(file, "antes\r\n");
        morvesk::WindowsHandle held = hold(file);
        ASSERT_TRUE(held.valid());
        std::jthread release([&held] {
            std::this_thread::sleep_for(400ms);
            held = morvesk::WindowsHandle();
        });

        EXPECT_TRUE(c.change(file));
        release.join();
        EXPECT_EQ(morvesk::test::read_file(file), c.after);
    }
}

// A spreadsheet holds the open catalogue with writing denied for as long as it is open:
// the rows wait beside it, the log says so once, and they go in when it is closed. So do
// they while a program that lets nobody even read it holds it.
TEST(BrieflyHeld, ACatalogueOpenInASpreadsheetKeepsItsRowsForLater)
{
    const struct {
        const char* name;
        DWORD sharing;
    } holders[] = {
        {"a spreadsheet, which lets others read", FILE_SHARE_READ},
        {"a program that shares nothing", 0},
    };
    for (const auto& holder : holders) {
        SCOPED_TRACE(holder.name);
        morvesk::test::TempDir dir;
        const fs::path file = dir.path() / "catalogo.csv";
        const auto row = [](std::string title) {
            morvesk::CatalogueRow made;
            made.saved_at = "2026-03-01 10:20:30";
            made.file = title + "_1.mp3";
            made.title = std::move(title);
            return made;
        };
        const morvesk::CatalogueRow first = row("Uno"), second = row("Dos"), third = row("Tres");
        std::vector<std::string> lines;
        const morvesk::LogSink log = [&lines](const std::string& line) { lines.push_back(line); };
        ASSERT_TRUE(morvesk::append_to_catalogue(dir.path(), first, log).ok());
        const std::string before = morvesk::test::read_file(file);
        {
            const morvesk::WindowsHandle held(::CreateFileW(file.c_str(), GENERIC_READ, holder.sharing, nullptr,
                                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(held.valid());
            EXPECT_TRUE(morvesk::append_to_catalogue(dir.path(), second, log).ok());
            morvesk::add_waiting_catalogue_rows(dir.path(), log);  // the end of the run, still held
        }
        EXPECT_EQ(morvesk::test::read_file(file), before);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "catalogo.csv está abierto en otro programa: sus filas se añadirán cuando se cierre.");
        EXPECT_EQ(morvesk::test::read_file(morvesk::waiting_rows_file(file)), morvesk::catalogue_line(second));

        ASSERT_TRUE(morvesk::append_to_catalogue(dir.path(), third, log).ok());
        EXPECT_EQ(morvesk::test::read_file(file),
                  before + morvesk::catalogue_line(second) + morvesk::catalogue_line(third));
        EXPECT_FALSE(fs::exists(morvesk::waiting_rows_file(file)));
        EXPECT_EQ(lines.size(), 1u);
    }
}

// The lock that appends and the journal wait for stands beside the data: Explorer's
// preview or a spreadsheet reading the file meanwhile reads it, and a second lock waits.
TEST(BrieflyHeld, ALockedFileCanStillBeRead)
{
    morvesk::test::TempDir dir;
    const fs::path file = dir.path() / "catalogo.csv";
    morvesk::test::write_file(file, "fila\r\n");
    auto lock = morvesk::files::FileLock::acquire(file, 0ms);
    ASSERT_TRUE(lock);
    EXPECT_TRUE(morvesk::files::is_held(file));
    const auto read = morvesk::files::read_regular(file, 0, 100);
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(read->text, "fila\r\n");
    EXPECT_FALSE(morvesk::files::FileLock::acquire(file, 50ms));
}
