/*
 * Drives the real command-line program as child processes against a simulated service and checks
 * that songs interrupted by a kill are later fetched exactly once. The fixture owns the simulator
 * and a temporary home; children started in one test share that home, so a journal left by one run
 * is what a later --recover reads. Assertions rest on three sources: the text a child printed, the
 * simulator's count of creation requests, and the saved files compared with the audio it served.
 * Children are waited for before the output folder is inspected.
 */
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/service/suno_client.h"
#include "engine/storage/path_text.h"
#include "simulator/simulator.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/saved_songs.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

using namespace std::chrono_literals;
using morvesk::test::ChildProcess;
using morvesk::utf8_from_path;
namespace fs = std::filesystem;

// Fixture whose simulator and home last for one test, so pending songs cannot leak from one test
// into another.
class CliRecover : public ::testing::Test {
protected:
    // The simulator, the children and the directly built client must all use this same key.
    static constexpr const char* KEY = "cli-secret-key-7f3a";

    CliRecover()
    {
        // Tasks take no simulated time and the audio is short, which keeps the runs quick. The two
        // versions per task are what the factors of 2 in the file counts rest on; change them
        // together.
        morvesk::sim::Options options;
        options.api_key = KEY;
        options.task_duration = 0ms;
        options.versions = 2;
        options.audio_seconds = 0.5;
        simulator.emplace(options);
    }

    std::unique_ptr<ChildProcess> start(const std::vector<std::string>& args, const std::string& name)
    {
        // HOME and APPDATA both lead into the temporary folder, so runs see each other's state and
        // not the user's. The bus addresses name a socket that does not exist, so a child cannot
        // reach a real desktop service through them.
        const std::map<std::string, std::string> environment = {
            {"HOME", utf8_from_path(home.path())},
            {"APPDATA", utf8_from_path(appdata())},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"},
            {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus"},
            {"MORVESK_API_BASE_URL", simulator->base_url()},
            {"MORVESK_API_KEY", KEY},
        };
        // Give each process of a test its own name, since the name picks its .out file. Those
        // files lie directly in the home, outside the output folder that the checks walk.
        return std::make_unique<ChildProcess>(MORVESK_CLI_PATH, args, environment, home.path() / (name + ".out"));
    }

    fs::path appdata() const { return home.path() / "appdata"; }

    // Counted on the service's side, so it includes a song whose child died before reporting it
    // finished.
    std::size_t creations() const
    {
        return simulator->creation_requests();
    }

    // Every file under the folder is audio the service sent in full after its tag, listed
    // once in the catalogue, no address is saved twice, and every task has all its
    // versions; returns the tasks found.
    std::set<std::string> check_each_song_once(const fs::path& folder) const
    {
        // Inverted to go from bytes to address: a saved file is identified by its audio alone,
        // whatever its name. This needs distinct audio for each address, as emplace keeps the
        // first address when two share the same bytes.
        std::map<std::string, std::string> address_of;
        for (const auto& [address, bytes] : simulator->served_audio()) {
            address_of.emplace(bytes, address);
        }
        std::set<std::string> addresses;
        std::set<std::string> tasks;
        EXPECT_EQ(morvesk::test::catalogued_files(folder), morvesk::test::saved_files(folder))
            << "the catalogue does not list the saved files one to one";
        EXPECT_EQ(morvesk::test::playlist_files(folder), morvesk::test::saved_files(folder))
            << "the playlist does not list the saved files one to one";
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            // The catalogue, the playlist and the like may sit in the same folder and are not
            // songs.
            if (!entry.is_regular_file() || morvesk::test::is_beside_songs(entry.path())) continue;
            EXPECT_EQ(entry.path().extension(), ".mp3") << entry.path();
            // The tag is cut off first because the served bytes do not contain it.
            const auto found = address_of.find(morvesk::test::after_tag(morvesk::test::read_file(entry.path())));
            if (found == address_of.end()) {
                ADD_FAILURE() << entry.path() << " holds bytes the service never sent in full";
                continue;
            }
            EXPECT_TRUE(addresses.insert(found->second).second) << found->second << " saved twice";
            // Cutting the address at its last slash leaves the part that both versions of a task
            // share, so two files add one task.
            tasks.insert(found->second.substr(0, found->second.rfind('/')));
        }
        // With no address repeated, 7 tasks must give 14 addresses; 13 would mean that one version
        // was not saved.
        EXPECT_EQ(addresses.size(), 2 * tasks.size()) << "a song is missing a version";
        return tasks;
    }

    static std::size_t count_of(const std::string& text, const std::string& part)
    {
        std::size_t count = 0;
        // The search resumes one character further on, so overlapping matches count too: "aa"
        // occurs twice in "aaa".
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
        return count;
    }

    // Gives -1 when the line is missing, which keeps a silent run apart from one that reports 0
    // pending songs.
    static int recovered_count(const std::string& text)
    {
        std::smatch found;
        if (!std::regex_search(text, found, std::regex(R"(Recuperando (\d+) canciones pendientes\.)"))) return -1;
        return std::stoi(found[1]);
    }

    // Optional because the options are filled in the constructor's body before the simulator is
    // built.
    std::optional<morvesk::sim::Simulator> simulator;
    morvesk::test::TempDir home;
};

TEST_F(CliRecover, RunKilledMidBatchThenRecoverGivesEverySongOnce)
{
    const fs::path output = home.path() / "lote";
    auto killed = start({"--total", "6", "--batch", "3", "--output", utf8_from_path(output)}, "killed");
    // Two songs into the second batch: the first batch is saved, the second is in flight.
    ASSERT_TRUE(morvesk::test::wait_until([&] { return count_of(killed->output(), "Enviada: ") >= 5; }, 120s))
        << killed->output();
    killed->kill();
    // The exit code proves that the kill ended the run; a batch that had finished by itself would
    // leave nothing to recover.
    ASSERT_EQ(killed->wait(30s), morvesk::test::KILLED_EXIT_CODE);
    const std::string before = killed->output();
    // Read after the child has exited, so it can send no further creation request.
    const std::size_t accepted = creations();
    const std::size_t saved_before = count_of(before, "Canción completada: ");
    // At least one accepted song must be unfinished, or the rest of the test would pass without
    // recovering anything.
    ASSERT_LT(saved_before, accepted) << before;

    // A new run says what is pending and leaves it alone.
    auto next = start({"--total", "1", "--output", utf8_from_path(output)}, "next");
    ASSERT_EQ(next->wait(120s), 0) << next->output();
    // With 5 songs accepted and 3 completed, 2 are pending, and the recovery must then report 2
    // songs and 4 files.
    const std::size_t pending = accepted - saved_before;
    EXPECT_NE(next->output().find("Hay " + std::to_string(pending) +
                                  " canciones pendientes de una ejecución anterior; usa --recover para descargarlas."),
              std::string::npos)
        << next->output();

    // No output folder is passed: the files must still land where the killed run was sending them.
    auto recovery = start({"--recover"}, "recover");
    ASSERT_EQ(recovery->wait(120s), 0) << recovery->output();
    const std::string text = recovery->output();
    EXPECT_EQ(recovered_count(text), static_cast<int>(pending)) << text;
    EXPECT_NE(text.find("Recuperación terminada: " + std::to_string(pending) + " canciones y " +
                        std::to_string(2 * pending) + " archivos descargados."),
              std::string::npos)
        << text;

    EXPECT_EQ(check_each_song_once(output).size(), accepted + 1) << "every accepted song, the new run's too";

    // A further recovery must find nothing left, which shows that recovered songs are no longer
    // pending.
    auto again = start({"--recover"}, "again");
    EXPECT_EQ(again->wait(60s), 0);
    EXPECT_EQ(recovered_count(again->output()), 0) << again->output();
}

TEST_F(CliRecover, TwoRecoveriesAtOnceNeverFetchTheSameSong)
{
    const fs::path output = home.path() / "lote anterior";
    // The tasks are created without the program, so no run has journalled them and the test writes
    // the journal itself.
    morvesk::SunoClient client(KEY, {}, simulator->base_url());
    std::string journal;
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    constexpr int SONGS = 8;
    for (int song = 0; song < SONGS; ++song) {
        const std::string title = "Canción " + std::to_string(song);
        const auto task_id = client.create_song(title, "bolero");
        ASSERT_TRUE(task_id);
        // One JSON object per line. The output folder goes into each record because the recoveries
        // are started without --output.
        journal += nlohmann::json{{"record", "submitted"}, {"task_id", *task_id}, {"title", title},
                                  {"output", utf8_from_path(output)}, {"time", now.count()}, {"owner", "gone"}}
                       .dump() +
                   "\n";
    }
    // The journal must be in place before either child starts, under the folder that start() hands
    // over as APPDATA.
    fs::create_directories(appdata() / "Morvesk");
    morvesk::test::write_file(appdata() / "Morvesk" / "suno-journal.jsonl", journal);

    // Both are started before either is waited for, so that they compete for the same journal.
    auto first = start({"--recover"}, "first");
    auto second = start({"--recover"}, "second");
    ASSERT_EQ(first->wait(120s), 0) << first->output();
    ASSERT_EQ(second->wait(120s), 0) << second->output();

    // Any split passes, such as 5 and 3 or 8 and 0. A song taken by both would make the sum 9, and
    // a missing line would lower it by one.
    EXPECT_EQ(recovered_count(first->output()) + recovered_count(second->output()), SONGS)
        << first->output() << second->output();
    EXPECT_EQ(check_each_song_once(output).size(), static_cast<std::size_t>(SONGS));
}

}  // namespace
