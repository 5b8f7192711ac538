#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/storage/file_layer.h"
#include "engine/storage/part_file.h"
#include "engine/storage/path_text.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace morvesk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Holds the writer that reaches the hook until the test lets it go. Not std::latch: MinGW's
// libstdc++ can miss its wake-up.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    bool open = false;
};
Gate gate;

void wait_at_gate()
{
    std::unique_lock lock(gate.mutex);
    gate.reached = true;
    gate.changed.notify_all();
    gate.changed.wait(lock, [] { return gate.open; });
}

// A writer held where its new part file is most exposed while a second program takes the
// same name, writes and is still writing when the first goes on: each publishes its own
// bytes under a name of its own.
TEST(PartFile, ASecondWriterNeverTakesAPartFileBeingMade)
{
    test::TempDir folder;
    test::TempDir scratch;
    const fs::path wanted = folder.path() / "Cancion.mp3";
    const fs::path go = scratch.path() / "go";
    files::pause_while_creating = &wait_at_gate;
    bool first_saved = false;
    fs::path first_destination;
    std::thread first([&] {
        PartFile file(wanted);
        first_saved = file.open() && file.write("first") && file.publish();
        first_destination = file.destination();
    });
    {
        std::unique_lock lock(gate.mutex);
        ASSERT_TRUE(gate.changed.wait_for(lock, 30s, [] { return gate.reached; }));
    }
    files::pause_while_creating = nullptr;

    test::ChildProcess second(PART_WRITER_PATH, {utf8_from_path(wanted), "second", utf8_from_path(go)}, {},
                              scratch.path() / "second.txt");
    EXPECT_TRUE(second.wait_for_output("written", 30s)) << second.output();
    {
        const std::lock_guard lock(gate.mutex);
        gate.open = true;
    }
    gate.changed.notify_all();
    first.join();
    test::write_file(go, "");
    EXPECT_EQ(second.wait(30s), 0) << second.output();

    EXPECT_TRUE(first_saved);
    EXPECT_EQ(test::read_file(first_destination), "first");
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        files[file_name_text(entry.path())] = test::read_file(entry.path());
    }
    const std::string second_name = file_name_text(first_destination) == "Cancion.mp3" ? "Cancion (2).mp3" : "Cancion.mp3";
    const std::map<std::string, std::string> expected{{file_name_text(first_destination), "first"},
                                                      {second_name, "second"}};
    EXPECT_EQ(files, expected) << second.output();
}

// A program killed while its part file is being made leaves nothing but that part file,
// which the next writer of the name removes; no file of another name is left behind.
TEST(PartFile, NothingButThePartFileExistsWhileItIsMade)
{
    test::TempDir folder;
    {
        const std::lock_guard lock(gate.mutex);
        gate.reached = false;
        gate.open = false;
    }
    files::pause_while_creating = &wait_at_gate;
    std::thread writer([&] {
        PartFile file(folder.path() / "Cancion.mp3");
        EXPECT_TRUE(file.open());
    });
    {
        std::unique_lock lock(gate.mutex);
        ASSERT_TRUE(gate.changed.wait_for(lock, 30s, [] { return gate.reached; }));
    }
    files::pause_while_creating = nullptr;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        EXPECT_EQ(entry.path().extension(), ".part") << entry.path();
    }
    {
        const std::lock_guard lock(gate.mutex);
        gate.open = true;
    }
    gate.changed.notify_all();
    writer.join();
}

void reset_gate()
{
    const std::lock_guard lock(gate.mutex);
    gate.reached = false;
    gate.open = false;
}

void open_gate()
{
    {
        const std::lock_guard lock(gate.mutex);
        gate.open = true;
    }
    gate.changed.notify_all();
}

bool wait_until_reached()
{
    std::unique_lock lock(gate.mutex);
    return gate.changed.wait_for(lock, 30s, [] { return gate.reached; });
}

// Something one thread says once and another waits for.
struct Flag {
    std::mutex mutex;
    std::condition_variable changed;
    bool set = false;

    void raise()
    {
        const std::lock_guard lock(mutex);
        set = true;
        changed.notify_all();
    }
    bool wait(std::chrono::milliseconds bound)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, bound, [&] { return set; });
    }
};

// Making a part file can take seconds (a name an antivirus holds is tried again): another
// download meanwhile makes its own, and removing every part file (the way out at once)
// waits for the one being made and removes it too.
TEST(PartFile, APartFileBeingMadeHoldsUpNoOtherOneAndIsRemovedWithThem)
{
    test::TempDir folder;
    reset_gate();
    files::pause_while_creating = &wait_at_gate;
    Flag removed;
    bool first_opened = false;
    bool first_published = true;
    std::thread first([&] {
        PartFile file(folder.path() / "Uno.mp3");
        first_opened = file.open().ok();
        removed.wait(30s);
        first_published = file.publish().ok();
    });
    ASSERT_TRUE(wait_until_reached());
    files::pause_while_creating = nullptr;

    Flag second_opened;
    std::thread second([&] {
        PartFile file(folder.path() / "Dos.mp3");
        if (file.open()) second_opened.raise();
    });
    const bool not_held_up = second_opened.wait(30s);
    if (!not_held_up) open_gate();
    EXPECT_TRUE(not_held_up);
    second.join();

    std::thread remover([&] {
        remove_open_part_files();
        removed.raise();
    });
    // Time for a remover that does not wait to be done before the part file is made.
    EXPECT_FALSE(removed.wait(500ms));
    open_gate();
    remover.join();
    first.join();
    EXPECT_TRUE(first_opened);
    EXPECT_FALSE(first_published);
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

// Publishing can take seconds too (a name another program holds is tried again): another
// download meanwhile opens and publishes its own, and removing every part file waits for
// the one being published, which keeps its name.
TEST(PartFile, APartFileBeingPublishedHoldsUpNoOtherOneAndKeepsItsName)
{
    test::TempDir folder;
    reset_gate();
    bool first_published = false;
    std::thread first([&] {
        PartFile file(folder.path() / "Uno.mp3");
        if (!file.open() || !file.write("uno")) return;
        files::pause_while_renaming = &wait_at_gate;
        first_published = file.publish().ok();
    });
    ASSERT_TRUE(wait_until_reached());
    files::pause_while_renaming = nullptr;

    Flag second_published;
    std::thread second([&] {
        PartFile file(folder.path() / "Dos.mp3");
        if (file.open() && file.write("dos") && file.publish()) second_published.raise();
    });
    const bool not_held_up = second_published.wait(30s);
    if (!not_held_up) open_gate();
    EXPECT_TRUE(not_held_up);
    second.join();

    Flag removed;
    std::thread remover([&] {
        remove_open_part_files();
        removed.raise();
    });
    EXPECT_FALSE(removed.wait(500ms));
    open_gate();
    remover.join();
    first.join();
    EXPECT_TRUE(first_published);
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        files[file_name_text(entry.path())] = test::read_file(entry.path());
    }
    EXPECT_EQ(files, (std::map<std::string, std::string>{{"Dos.mp3", "dos"}, {"Uno.mp3", "uno"}}));
}

}  // namespace
}  // namespace morvesk
