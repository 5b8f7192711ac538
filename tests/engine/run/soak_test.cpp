#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/run/composer.h"
#include "engine/run/generator.h"
#include "engine/run/recovery.h"
#include "engine/storage/journal.h"
#include "engine/storage/path_text.h"
#include "engine/text/clean_filename.h"
#include "engine_test_support.h"
#include "support/saved_songs.h"
#include "soak_timings.h"
#include "simulator/simulator.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "title_catalogue.h"

namespace morvesk {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

int songs_to_make()
{
    const char* value = std::getenv("MORVESK_SOAK_SONGS");
    if (value == nullptr || *value == '\0') {
        return 500;
    }
    return std::max(1, std::atoi(value));
}

// Every kind of fault, with the cheap audio faults repeated: a stalled body costs a second
// before the client gives up, so it stays the rare one and the run stays short.
std::vector<sim::Fault> weighted_faults()
{
    std::vector<sim::Fault> faults = sim::all_faults();
    for (int copy = 0; copy < 20; ++copy) {
        faults.push_back(sim::Fault::Audio404);
        faults.push_back(sim::Fault::ResetMidBody);
        faults.push_back(sim::Fault::RedirectOtherHost);
    }
    return faults;
}

// A service that fails three answers in ten, each seed its own sequence of faults.
sim::Options faulty_service(std::uint32_t seed)
{
    sim::Options options;
    options.api_key = test::API_KEY;
    options.versions = 2;
    options.task_duration = 30ms;
    options.fault_rate = 0.3;
    options.faults = weighted_faults();
    options.seed = seed;
    options.stall = 3s;  // past the 1 s download time-out, so stalled bodies are cut
    options.audio_seconds = 0.5;
    return options;
}

std::map<fs::path, std::string> files_under(const fs::path& folder)
{
    std::map<fs::path, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[entry.path()] = test::read_file(entry.path());
        }
    }
    return files;
}

// Which audio the bytes are part of, for a failure message.
std::string describe_bytes(const sim::Simulator& simulator, const std::string& bytes)
{
    for (const sim::Request& request : simulator.requests()) {
        if (!request.target.starts_with("/audio/")) {
            continue;
        }
        const std::optional<std::string> full = simulator.audio_bytes(request.target);
        if (full && full->starts_with(bytes)) {
            return std::to_string(bytes.size()) + " of the " + std::to_string(full->size()) + " bytes of " +
                   request.target;
        }
    }
    return std::to_string(bytes.size()) + " bytes of nothing it sent";
}

TEST(Soak, LongFaultyRunEndsInOrderAndKeepsEverySavedFileTrue)
{
    const int total = songs_to_make();
    const sim::Options options = faulty_service(20240611);
    sim::Simulator simulator(options);

    test::TempDir folder;
    const fs::path output = folder.path() / "Canciones";
    // What the user had before: songs whose names the run will want again, and a note.
    const fs::path first_versions = output / "Version_1";  // also makes the output folder
    fs::create_directories(first_versions);
    for (const auto& [title, pattern] : test::every_possible_title()) {
        if (pattern == 2) {
            test::write_file(first_versions / path_from_utf8(clean_filename(title) + "_1.mp3"),
                             "earlier song " + title);
        }
    }
    test::write_file(output / "notas.txt", "lista de temas");
    const std::map<fs::path, std::string> earlier = files_under(output);

    // The second version folder turns into a file for a stretch of the run, and back.
    const fs::path second_versions = output / "Version_2";
    const fs::path set_aside = folder.path() / "Version_2 aparte";
    bool swapped = false;
    bool restored = false;
    const auto restore = [&] {
        fs::remove(second_versions);
        if (fs::exists(set_aside)) {
            fs::rename(set_aside, second_versions);
        }
        restored = true;
    };

    test::Recorder recorder;
    int completed_while_swapped = 0;  // each of these songs had its second version refused
    ProgressSink progress = [&](int done, int requested) {
        if (swapped && !restored && !recorder.progress.empty() && done > recorder.progress.back().first) {
            ++completed_while_swapped;
        }
        recorder.progress_sink()(done, requested);
        if (!swapped && done >= total / 4 && done > 0) {
            swapped = true;
            if (fs::exists(second_versions)) {
                fs::rename(second_versions, set_aside);
            }
            test::write_file(second_versions, "not a folder");
        } else if (swapped && !restored && done >= total / 2) {
            restore();
        }
    };
    StopFlag stop;
    const Timings timings = test::soak_timings();
    Generator run(SunoClient(test::API_KEY, recorder.log_sink(), simulator.base_url(), timings), output, total, 20,
                  recorder.log_sink(), progress, stop, timings);

    run.run();
    simulator.stop();
    if (swapped && !restored) {
        restore();
    }

    // The run ends in order: one last progress report, then the closing line.
    const std::regex closing(R"(Proceso finalizado: (\d+) canciones y (\d+) archivos descargados\.)");
    std::smatch counts;
    ASSERT_GE(recorder.events.size(), 2u);
    ASSERT_TRUE(std::regex_match(recorder.events.back(), counts, closing)) << recorder.events.back();
    const int songs = std::stoi(counts[1]);
    const std::size_t files = std::stoul(counts[2]);
    EXPECT_EQ(recorder.events.end()[-2], "progress " + std::to_string(songs) + "/" + std::to_string(total));
    ASSERT_GE(recorder.progress.size(), 2u);
    for (std::size_t i = 0; i + 1 < recorder.progress.size(); ++i) {
        EXPECT_EQ(recorder.progress[i], std::make_pair(static_cast<int>(i), total));
    }
    EXPECT_EQ(recorder.progress.back(), std::make_pair(songs, total));

    // The disk error was met and reported; a short run may end before it.
    if (total >= 100) {
        EXPECT_GT(completed_while_swapped, 0);
    }
    std::size_t unsaved = 0;
    for (const std::string& line : recorder.lines) {
        unsaved += line.starts_with("No se pudo guardar ") && line.find("_2.mp3 en ") != std::string::npos;
    }
    EXPECT_GE(unsaved, static_cast<std::size_t>(completed_while_swapped));

    // Nothing that was there before changed or went away.
    const std::map<fs::path, std::string> now = files_under(output);
    for (const auto& [path, bytes] : earlier) {
        const auto found = now.find(path);
        ASSERT_NE(found, now.end()) << path;
        EXPECT_EQ(found->second, bytes) << path;
    }

    // Every new file is a song the service sent in full, and no song was saved twice.
    std::map<std::string, std::string> served_by_bytes;
    for (const auto& [address, bytes] : simulator.served_audio()) {
        served_by_bytes.emplace(bytes, address);
    }
    std::map<std::string, fs::path> new_files;  // file name -> path
    std::multiset<std::string> new_paths;  // relative, as the catalogue lists them
    std::set<std::string> addresses;
    std::set<std::string> tasks;
    for (const auto& [path, bytes] : now) {
        EXPECT_NE(path.extension(), ".part") << path;
        if (earlier.contains(path) || test::is_beside_songs(path)) {
            continue;
        }
        ASSERT_EQ(path.extension(), ".mp3") << path;
        new_paths.insert(test::generic_text(path.lexically_relative(output)));
        const auto served = served_by_bytes.find(test::after_tag(bytes));
        ASSERT_NE(served, served_by_bytes.end())
            << path << " holds bytes the service never sent in full: " << describe_bytes(simulator, bytes);
        EXPECT_TRUE(addresses.insert(served->second).second) << served->second << " saved twice";
        tasks.insert(served->second.substr(0, served->second.rfind('/')));
        EXPECT_TRUE(new_files.emplace(file_name_text(path), path).second) << "two folders hold " << path;
    }
    EXPECT_EQ(new_files.size(), files);
    EXPECT_EQ(tasks.size(), static_cast<std::size_t>(songs));
    EXPECT_EQ(test::catalogued_files(output), new_paths) << "the catalogue does not list the new files one to one";
    EXPECT_EQ(test::playlist_files(output), new_paths) << "the playlist does not list the new files one to one";
    EXPECT_EQ(test::lrc_files_without_song(output), std::vector<fs::path>());

    std::set<std::string> saved_names;
    for (const std::string& line : recorder.lines) {
        if (line.starts_with("Guardada: ")) {
            const std::string name = line.substr(10);
            EXPECT_TRUE(new_files.contains(name)) << line;
            EXPECT_TRUE(saved_names.insert(name).second) << "named twice: " << line;
        }
    }
    EXPECT_EQ(saved_names.size(), files);
    // A song is said complete once, so the completion lines agree with the closing line.
    std::size_t completion_lines = 0;
    for (const std::string& line : recorder.lines) {
        completion_lines += line.starts_with("Canción completada: ");
    }
    EXPECT_EQ(completion_lines, static_cast<std::size_t>(songs));
}


// Task ids the journal holds as not done: its own format, read independently.
std::set<std::string> journal_pending(const fs::path& file)
{
    std::set<std::string> pending;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        if (!record.is_object() || !record.contains("task_id")) {
            continue;
        }
        if (record.value("record", "") == "submitted") {
            pending.insert(record["task_id"].get<std::string>());
        } else if (record.value("record", "") == "done") {
            pending.erase(record["task_id"].get<std::string>());
        }
    }
    return pending;
}

std::size_t count_lines(const std::string& text, const std::string& start)
{
    std::size_t count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        count += line.starts_with(start);
    }
    return count;
}

TEST(Soak, SongsOfAKilledFaultyRunAreRecoveredExactlyOnce)
{
    const sim::Options options = faulty_service(20240612);
    sim::Simulator simulator(options);

    test::TempDir folder;
    const fs::path output = folder.path() / "Canciones";
    const fs::path journal_file = folder.path() / "Morvesk" / "suno-journal.jsonl";
    fs::create_directories(output);
    constexpr int TOTAL = 60;
    test::ChildProcess child(RUN_CHILD_PATH, {simulator.base_url(), utf8_from_path(output), utf8_from_path(journal_file),
                                              std::to_string(TOTAL), "20"},
                             {}, folder.path() / "child.out");
    // Killed halfway through the submissions of its second batch.
    ASSERT_TRUE(test::wait_until([&] { return count_lines(child.output(), "Enviada: ") >= 30; }, 120s))
        << child.output();
    child.kill();
    ASSERT_EQ(child.wait(30s), test::KILLED_EXIT_CODE);
    const std::set<std::string> pending_after_kill = journal_pending(journal_file);
    ASSERT_FALSE(pending_after_kill.empty());

    // Recovery under the same faults, again while something can still be fetched.
    test::Recorder recorder;
    StopFlag stop;
    const Timings timings = test::soak_timings();
    int recovered_songs = 0;
    for (int round = 0; round < 5; ++round) {
        Journal journal(journal_file);
        const Claim claim = journal.claim_free();
        ASSERT_TRUE(claim.ok()) << claim.error();
        if (claim.value().empty()) {
            break;
        }
        SunoClient client(test::API_KEY, recorder.log_sink(), simulator.base_url(), timings, &stop);
        recovered_songs += recover_songs({client, &journal, recorder.log_sink(), stop, timings, {}}, claim.value()).songs;
    }
    simulator.stop();
    EXPECT_GT(recovered_songs, 0);

    // Every file is audio the service sent in full, and no address was saved twice.
    std::map<std::string, std::string> served_by_bytes;
    for (const auto& [address, bytes] : simulator.served_audio()) {
        served_by_bytes.emplace(bytes, address);
    }
    std::set<std::string> addresses;
    std::set<std::string> tasks_on_disk;
    EXPECT_EQ(test::catalogued_files(output), test::saved_files(output))
        << "the catalogue does not list the saved files one to one";
    EXPECT_EQ(test::playlist_files(output), test::saved_files(output))
        << "the playlist does not list the saved files one to one";
    EXPECT_EQ(test::lrc_files_without_song(output), std::vector<fs::path>());
    for (const auto& [path, bytes] : files_under(output)) {
        if (test::is_beside_songs(path)) {
            continue;
        }
        ASSERT_EQ(path.extension(), ".mp3") << path;
        const auto served = served_by_bytes.find(test::after_tag(bytes));
        ASSERT_NE(served, served_by_bytes.end())
            << path << " holds bytes the service never sent in full: " << describe_bytes(simulator, bytes);
        EXPECT_TRUE(addresses.insert(served->second).second) << served->second << " saved twice";
        const std::string task_folder = served->second.substr(0, served->second.rfind('/'));
        tasks_on_disk.insert(task_folder.substr(task_folder.rfind('/') + 1));
    }

    // No song the killed run had in hand is lost: it was saved, ended for good with a
    // line, or is still in the journal for a later recovery.
    const std::set<std::string> still_pending = journal_pending(journal_file);
    std::string log;
    for (const std::string& line : recorder.lines) {
        log += line + "\n";
    }
    for (const std::string& task : pending_after_kill) {
        const bool ended = log.find("Tarea " + task + " ") != std::string::npos;
        EXPECT_TRUE(tasks_on_disk.contains(task) || ended || still_pending.contains(task)) << task << " was lost";
    }
}

// Task ids of every song the journal was told of.
std::set<std::string> journal_submitted(const fs::path& file)
{
    std::set<std::string> submitted;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        if (record.is_object() && record.value("record", "") == "submitted" && record.contains("task_id")) {
            submitted.insert(record["task_id"].get<std::string>());
        }
    }
    return submitted;
}

// Faults a healthy service later makes good: the task itself stays sound (no terminal
// status, no unfetchable address), so each of its songs can be saved in the end.
sim::Options passing_faults(std::uint32_t seed)
{
    sim::Options options = faulty_service(seed);
    options.faults = {sim::Fault::ServerErrorHtml, sim::Fault::TooManyRequests, sim::Fault::NotJson,
                      sim::Fault::NotObject,       sim::Fault::LowerCaseStatus, sim::Fault::NumericTaskId,
                      sim::Fault::DuplicateEntries, sim::Fault::Audio404,       sim::Fault::ResetMidBody,
                      sim::Fault::RedirectOtherHost};
    return options;
}

// Killed with SIGKILL at several points of a faulty run, then recovered once the service
// is healthy again: every song the service accepted has each version on the disk exactly
// once, byte for byte, and nothing half-written or empty stays.
TEST(Soak, KilledAnywhereThenRecoveredEverySongIsSavedOnceAndWhole)
{
    const struct {
        const char* name;
        const char* after;  // the kill comes once the run has logged this many such lines
        std::size_t count;
    } points[] = {
        {"during the first submissions", "Enviada: ", 3},
        {"after the first saved version", "Guardada: ", 1},
        {"between two versions of a later song", "Guardada: ", 7},
        {"waiting for the second batch", "Lote 2: esperando", 1},
    };
    std::uint32_t seed = 7100;
    for (const auto& point : points) {
        SCOPED_TRACE(point.name);
        sim::Simulator simulator(passing_faults(++seed));
        test::TempDir folder;
        const fs::path output = folder.path() / "Canciones";
        const fs::path journal_file = folder.path() / "Morvesk" / "suno-journal.jsonl";
        fs::create_directories(output);
        test::ChildProcess child(RUN_CHILD_PATH,
                                 {simulator.base_url(), utf8_from_path(output), utf8_from_path(journal_file), "24", "8"}, {},
                                 folder.path() / "child.out");
        ASSERT_TRUE(test::wait_until([&] { return count_lines(child.output(), point.after) >= point.count; }, 120s))
            << child.output();
        child.kill();
        ASSERT_EQ(child.wait(30s), test::KILLED_EXIT_CODE);
        const std::set<std::string> accepted = journal_submitted(journal_file);
        ASSERT_FALSE(accepted.empty());

        simulator.heal();
        test::Recorder recorder;
        StopFlag stop;
        const Timings timings = test::soak_timings();
        for (int round = 0; round < 3; ++round) {
            Journal journal(journal_file);
            const Claim claim = journal.claim_free();
            ASSERT_TRUE(claim.ok()) << claim.error();
            if (claim.value().empty()) {
                break;
            }
            SunoClient client(test::API_KEY, recorder.log_sink(), simulator.base_url(), timings, &stop);
            recover_songs({client, &journal, recorder.log_sink(), stop, timings, {}}, claim.value());
        }
        EXPECT_TRUE(journal_pending(journal_file).empty());

        EXPECT_EQ(test::catalogued_files(output), test::saved_files(output))
            << "the catalogue does not list the saved files one to one";
        EXPECT_EQ(test::playlist_files(output), test::saved_files(output))
            << "the playlist does not list the saved files one to one";
        EXPECT_EQ(test::lrc_files_without_song(output), std::vector<fs::path>());
        std::map<std::string, int> copies;  // audio bytes -> files holding them
        for (const auto& entry : fs::recursive_directory_iterator(output)) {
            if (!entry.is_regular_file() || test::is_beside_songs(entry.path())) {
                continue;
            }
            EXPECT_EQ(entry.path().extension(), ".mp3") << entry.path();
            EXPECT_GT(entry.file_size(), 0u) << entry.path();
            ++copies[test::after_tag(test::read_file(entry.path()))];
        }
        for (const std::string& task : accepted) {
            for (int version = 1; version <= 2; ++version) {
                const std::string path = "/audio/" + task + "/" + std::to_string(version) + ".mp3";
                const std::optional<std::string> bytes = simulator.audio_bytes(path);
                ASSERT_TRUE(bytes) << path;
                EXPECT_EQ(copies[*bytes], 1) << path << " is not on the disk exactly once";
            }
        }
        simulator.stop();
    }
}

// Killed the moment a version got its name, before its row, playlist entry, .lrc or
// journal note: recovery finishes that version instead of saving a second copy.
TEST(Soak, KilledRightAfterPublishingRecoveryFinishesTheVersionOnce)
{
    for (int killed_at : {1, 2}) {  // the first version; the second, the first one whole
        SCOPED_TRACE(killed_at);
        sim::Options options;
        options.api_key = test::API_KEY;
        options.versions = 2;
        options.task_duration = 0ms;
        options.audio_seconds = 0.5;
        sim::Simulator simulator(options);
        test::TempDir folder;
        const fs::path output = folder.path() / "Canciones";
        const fs::path journal_file = folder.path() / "Morvesk" / "suno-journal.jsonl";
        fs::create_directories(output);
        test::ChildProcess child(RUN_CHILD_PATH,
                                 {simulator.base_url(), utf8_from_path(output), utf8_from_path(journal_file), "1", "1"},
                                 {{"MORVESK_KILL_AFTER_PUBLISHING", std::to_string(killed_at)}},
                                 folder.path() / "child.out");
        ASSERT_EQ(child.wait(60s), test::KILLED_EXIT_CODE) << child.output();
        ASSERT_EQ(test::saved_files(output).size(), static_cast<std::size_t>(killed_at));
        ASSERT_EQ(test::catalogued_files(output).size(), static_cast<std::size_t>(killed_at - 1)) << "killed too late";

        test::Recorder recorder;
        StopFlag stop;
        const Timings timings = test::soak_timings();
        {
            Journal journal(journal_file);
            const Claim claim = journal.claim_free();
            ASSERT_TRUE(claim.ok()) << claim.error();
            ASSERT_EQ(claim.value().size(), 1u);
            SunoClient client(test::API_KEY, recorder.log_sink(), simulator.base_url(), timings, &stop);
            const RecoveryResult result = recover_songs({client, &journal, recorder.log_sink(), stop, timings, {}}, claim.value());
            EXPECT_TRUE(result.settled);
            EXPECT_EQ(result.files, 3 - killed_at);
        }
        EXPECT_TRUE(journal_pending(journal_file).empty());

        const std::multiset<std::string> saved = test::saved_files(output);
        EXPECT_EQ(saved.size(), 2u);
        for (const std::string& file : saved) {
            EXPECT_EQ(file.find(" (2)"), std::string::npos) << file << ": a second copy";
        }
        EXPECT_EQ(test::catalogued_files(output), saved);
        EXPECT_EQ(test::playlist_files(output), saved);
        EXPECT_EQ(test::lrc_files_without_song(output), std::vector<fs::path>());
        for (const std::string& file : saved) {
            fs::path lrc = output / path_from_utf8(file);
            lrc.replace_extension(".lrc");
            EXPECT_TRUE(fs::is_regular_file(lrc)) << lrc;
        }
        std::size_t audio_requests = 0;
        for (const sim::Request& request : simulator.requests()) {
            audio_requests += request.target.starts_with("/audio/");
        }
        EXPECT_EQ(audio_requests, 2u) << "each version downloaded once";
        simulator.stop();
    }
}

// Killed while a creation's answer is on its way: the song may be made and paid for with
// no task to follow. The next start says so once and asks for nothing.
TEST(Soak, KilledBeforeACreationsAnswerRecoverySaysItOnceAndSendsNothing)
{
    sim::Options options;
    options.api_key = test::API_KEY;
    options.versions = 1;
    options.task_duration = 0ms;
    options.faults = {sim::Fault::AnswerLostSilent};
    options.fault_rate = 1.0;
    options.stall = 60s;  // the answer is held past the kill
    sim::Simulator simulator(options);
    test::TempDir folder;
    const fs::path output = folder.path() / "Canciones";
    const fs::path journal_file = folder.path() / "Morvesk" / "suno-journal.jsonl";
    fs::create_directories(output);
    test::ChildProcess child(RUN_CHILD_PATH,
                             {simulator.base_url(), utf8_from_path(output), utf8_from_path(journal_file), "3", "3"}, {},
                             folder.path() / "child.out");
    ASSERT_TRUE(test::wait_until([&] { return simulator.creation_requests() >= 1; }, 60s)) << child.output();
    child.kill();
    ASSERT_EQ(child.wait(30s), test::KILLED_EXIT_CODE);
    ASSERT_EQ(simulator.creation_requests(), 1u);
    ASSERT_EQ(count_lines(child.output(), "La respuesta a "), 0u) << "killed too late: " << child.output();
    std::string title;
    {
        std::ifstream in(journal_file);
        for (std::string line; std::getline(in, line);) {
            const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
            if (record.is_object() && record.value("record", "") == "creating") {
                title = record.value("title", "");
            }
        }
    }
    ASSERT_FALSE(title.empty()) << "the creation was not noted before it was sent";

    const Timings timings = test::soak_timings();
    StopFlag stop;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        test::Recorder recorder;
        Journal journal(journal_file, recorder.log_sink());
        SunoClient client(test::API_KEY, recorder.log_sink(), simulator.base_url(), timings, &stop);
        const RecoveryResult result =
            recover_earlier_songs({client, &journal, recorder.log_sink(), stop, timings, {}}, WhenNonePending::stay_silent);
        if (round == 0) {
            EXPECT_EQ(recorder.lines, std::vector<std::string>{answer_lost_line(title)});
            EXPECT_EQ(result.answers_lost, 1);
        } else {
            EXPECT_EQ(recorder.lines, std::vector<std::string>{}) << "said once";
            EXPECT_EQ(result.answers_lost, 0);
        }
    }
    EXPECT_EQ(simulator.creation_requests(), 1u) << "nothing asked for again";
    simulator.stop();
}

}  // namespace
}  // namespace morvesk
