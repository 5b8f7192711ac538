/*
 * Drives song recovery end to end against a local simulator: a journal is put in the state a
 * vanished program would leave, recovery runs, and the logged lines, the files on disk and the
 * journal's remaining records are checked. The usual path is start_simulator, create_task,
 * write_submitted, any scripted answers, then recover and still_pending. The simulator has to come
 * first, because clients and addresses are built from its base URL. The fixture owns the temporary
 * folders, the log recorder and the stop flag, so tests that loop over cases reset whatever an
 * earlier case could leave behind. Short deadlines against tasks that take an hour stand for songs
 * the service has not finished.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/run/composer.h"
#include "engine/run/generator.h"
#include "engine/run/recovery.h"
#include "engine/storage/journal.h"
#include "engine/storage/part_file.h"
#include "engine/storage/path_text.h"
#include "engine/text/clean_filename.h"
#include "engine_test_support.h"
#include "support/saved_songs.h"
#include "simulator/simulator.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/special_files.h"
#include "support/temp_dir.h"

namespace morvesk {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// GoogleTest builds a new fixture for each TEST_F, so nothing leaks between tests; cases inside
// one test do share it. The journal lives under settings and the songs under output, which lets a
// test wipe one without touching the other.
class RecoveryTest : public testing::Test {
protected:
    // A duration of 0ms gives tasks that are ready at once; 1h gives tasks that stay unfinished
    // for as long as a test lasts. Calling this again replaces the simulator, which also drops its
    // tasks, its request list and any scripted answers not yet used.
    void start_simulator(std::chrono::milliseconds task_duration)
    {
        sim::Options options;
        options.api_key = test::API_KEY;
        // success_record, audio_path and the expected totals of two files all count on two
        // versions per task.
        options.versions = 2;
        options.task_duration = task_duration;
        options.audio_seconds = 0.5;
        simulator.emplace(options);
    }

    // The base URL is read from the simulator here, so start_simulator must have run before: the
    // optional is empty until then.
    SunoClient client(const LogSink& log, const Timings& timings = test::fast_timings(),
                      const StopSignal* stopped_by = nullptr)
    {
        return SunoClient(test::API_KEY, log, simulator->base_url(), timings, stopped_by);
    }

    // A failed creation comes back as an empty string, which callers can catch with
    // ASSERT_FALSE(id.empty()) before they write a journal around it.
    std::string create_task(const std::string& title)
    {
        const auto id = client({}).create_song(title, "balada");
        return id ? *id : std::string();
    }

    // A record as a program that is gone left it.
    void write_submitted(const std::string& task_id, const std::string& title,
                         std::chrono::system_clock::time_point when,
                         const std::vector<std::pair<int, std::string>>& saved = {},
                         const std::vector<std::chrono::system_clock::time_point>& not_found = {},
                         std::optional<std::string> folder = std::nullopt)
    {
        // Journal times are whole seconds since the system clock's epoch, so the fraction of the
        // given time is dropped.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
        // Without a folder argument the song goes to the fixture's output folder. An empty string
        // is still a value, so value_or keeps it and the record really holds an empty folder.
        std::string text = nlohmann::json{{"record", "submitted"}, {"task_id", task_id}, {"title", title},
                                          {"output", folder.value_or(utf8_from_path(output.path()))}, {"time", seconds},
                                          {"owner", "gone"}}
                               .dump() +
                           "\n";
        // An empty key leaves the field out altogether, giving a record that knows the saved
        // version by its number alone.
        for (const auto& [version, key] : saved) {
            nlohmann::json record{{"record", "saved"}, {"task_id", task_id}, {"version", version}};
            if (!key.empty()) {
                record["key"] = key;
            }
            text += record.dump() + "\n";
        }
        // Each time becomes a record of its own, as if a separate earlier recovery had been told
        // that the task does not exist.
        for (const auto& time : not_found) {
            const auto at = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
            text += nlohmann::json{{"record", "not_found"}, {"task_id", task_id}, {"time", at}}.dump() + "\n";
        }
        // The journal's folder does not exist in a new temporary directory, and one test deletes
        // it between cases, so it is made before writing.
        fs::create_directories(journal_file().parent_path());
        // The text becomes the whole journal, so a second call replaces the first song. Tests that
        // need more records read the file back and write it again with the extra lines added.
        test::write_file(journal_file(), text);
    }

    // Recovers whatever is free, as a program started now would.
    RecoveryResult recover(const Timings& timings = test::fast_timings())
    {
        // The Journal is local, so it is closed when this returns and a later recover or
        // still_pending can open the same file and find what is still free.
        Journal journal(journal_file());
        const Claim claim = journal.claim_free();
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return without a value
        // and cannot be used in a function that returns a result.
        EXPECT_TRUE(claim.ok()) << claim.error();
        // The client gets the same stop flag as the recovery, so that setting it reaches a request
        // in progress as well as the loop around it.
        SunoClient recovering = client(recorder.log_sink(), timings, &stop);
        return recover_songs({recovering, &journal, recorder.log_sink(), stop, timings, {}}, claim.value());
    }

    // Opens the journal anew, so the count reflects what was written to disk and not the memory of
    // an earlier object. Call it once the Journal that claimed the songs is out of scope.
    std::size_t still_pending() { return Journal(journal_file()).count_free(); }

    // Builds the smallest finished answer: status SUCCESS and two entries with nothing but an
    // audio address. With no cover in it, recovery logs a "Sin portada" line per song, and tests
    // that need clip ids or lyrics add them to the parsed result.
    std::string success_record(const std::string& task_id) const
    {
        nlohmann::json entries = nlohmann::json::array();
        for (int version = 1; version <= 2; ++version) {
            entries.push_back({{"audioUrl", simulator->base_url() + audio_path(task_id, version)}});
        }
        return nlohmann::json{{"code", 200},
                              {"data", {{"status", "SUCCESS"}, {"response", {{"sunoData", entries}}}}}}
            .dump();
    }

    // Shared by the scripted answers and the checks, so both name the same target: task "abc",
    // version 2 gives "/audio/abc/2.mp3".
    static std::string audio_path(const std::string& task_id, int version)
    {
        return "/audio/" + task_id + "/" + std::to_string(version) + ".mp3";
    }

    // Repeated requests stay in the list, which is what lets a test tell one download from two.
    std::vector<std::string> audio_requests() const
    {
        std::vector<std::string> targets;
        for (const sim::Request& request : simulator->requests()) {
            if (request.target.starts_with("/audio/")) {
                targets.push_back(request.target);
            }
        }
        return targets;
    }

    fs::path journal_file() const { return settings.path() / "Morvesk" / "suno-journal.jsonl"; }

    // Empty until start_simulator, since each test picks its own task duration.
    std::optional<sim::Simulator> simulator;
    test::TempDir settings;
    test::TempDir output;
    test::Recorder recorder;
    // Shared by the recovering client and recover_songs. It stays set until cleared, so a test
    // that sets it and carries on must clear it before the next recovery.
    StopFlag stop;
};

// Plays both halves of the story: a real Generator run gives up on a song after its deadline, then
// a separate recovery finds the song finished. The journal is written by the run itself here, not
// by write_submitted.
TEST_F(RecoveryTest, SongFinishingAfterTheDeadlineIsRecoveredLater)
{
    start_simulator(1h);
    Timings timings = test::fast_timings();
    // With tasks that last an hour, 50ms makes the run stop waiting while the song is still being
    // made.
    timings.deadline = 50ms;
    const fs::path folder = output.path() / "lote";
    fs::create_directories(folder);
    test::Recorder run_log;
    {
        // The inner scope closes the run's Journal before still_pending and recover open the file
        // again, as the end of the program would.
        Journal journal(journal_file());
        Generator run(client(run_log.log_sink(), timings), folder, 1, 1, run_log.log_sink(), run_log.progress_sink(),
                      stop, timings, &journal);
        run.run();
    }
    ASSERT_EQ(run_log.lines.back(), "Proceso finalizado: 0 canciones y 0 archivos descargados.");
    ASSERT_TRUE(run_log.lines.at(1).starts_with("Enviada: "));
    // "Enviada: " is nine characters long, so what follows it is the title the run chose.
    const std::string title = run_log.lines[1].substr(9);
    ASSERT_EQ(still_pending(), 1u);

    // Later the service has finished the song.
    const std::string journal_text = test::read_file(journal_file());
    // The line after the creation's note.
    const std::size_t second_line = journal_text.find('\n') + 1;
    const std::string task_id =
        nlohmann::json::parse(journal_text.substr(second_line, journal_text.find('\n', second_line) - second_line))
            .at("task_id");
    // With the versions' ids and lyrics, so that their timed words are asked for too.
    nlohmann::json record = nlohmann::json::parse(success_record(task_id));
    for (int version = 1; version <= 2; ++version) {
        // Versions count from 1 and the array from 0, hence version - 1.
        nlohmann::json& entry = record["data"]["response"]["sunoData"][version - 1];
        entry["id"] = task_id + "-" + std::to_string(version);
        entry["prompt"] = "Camino solo por la ciudad de neón,";
    }
    // The answer takes the place of the simulator's own, which would still call this one-hour task
    // unfinished.
    simulator->script("status", {200, "application/json", record.dump()});
    const RecoveryResult result = recover();

    // The run logs the title as given, while files use the cleaned name, so the expected lines
    // need both forms.
    const std::string stem = clean_filename(title);
    EXPECT_EQ(recorder.lines, (Lines{"Recuperando 1 canciones pendientes.",
                                     "Sin portada para " + stem + "_1.mp3: el servicio no dio ninguna",
                                     "Guardada: " + stem + "_1.mp3",
                                     "Sin portada para " + stem + "_2.mp3: el servicio no dio ninguna",
                                     "Guardada: " + stem + "_2.mp3",
                                     "Canción completada: " + title + " (2 versión(es) guardada(s)).",
                                     "Recuperación terminada: 1 canciones y 2 archivos descargados."}));
    EXPECT_TRUE(result.settled);
    for (int version = 1; version <= 2; ++version) {
        // The song goes back to the run's folder "lote", read from the journal, and not to the
        // output folder that write_submitted would have used.
        const fs::path file = folder / ("Version_" + std::to_string(version)) /
                              path_from_utf8(stem + "_" + std::to_string(version) + ".mp3");
        // The saved MP3 begins with a tag the service never sent, so it is cut off before the
        // bytes are compared.
        EXPECT_EQ(test::after_tag(test::read_file(file)), simulator->audio_bytes(audio_path(task_id, version)).value())
            << file;
        EXPECT_TRUE(fs::is_regular_file(fs::path(file).replace_extension(".lrc"))) << file;
    }
    // The song's own folder catalogues it and lists it, one row and one entry a file.
    EXPECT_EQ(test::catalogued_files(folder), test::saved_files(folder));
    EXPECT_EQ(test::playlist_files(folder), test::saved_files(folder));
    EXPECT_EQ(test::catalogue_rows(folder).size(), 2u);
    // Column 8 of a catalogue row holds the task id; column 9, used in a later test, holds the
    // version's key.
    EXPECT_EQ(test::catalogue_rows(folder).at(0).at(8), task_id);
    EXPECT_EQ(still_pending(), 0u);
    EXPECT_EQ(test::read_file(journal_file()), "") << "emptied once nothing is pending";
}

// One row of HowAPendingSongEnds: what the journal says beforehand, what the service answers, and
// what recovery should log and keep.
struct EndCase {
    std::string name;
    std::optional<sim::Canned> answer;  // nothing: the simulator's own
    // When false, the id is made up and was never created, so the simulator itself answers that it
    // has no such task.
    bool known_task = true;
    std::chrono::hours age{0};
    Lines lines;  // "{id}" stands for the task id
    bool given_up;  // marked done; otherwise still pending
    std::vector<std::chrono::minutes> not_found_before = {};  // earlier "no such task" answers, how long ago
};

// Case tables are built before any task exists, so their lines carry a placeholder. The first
// "{id}" is replaced, its four characters giving way to the real id; a line without one comes back
// unchanged.
std::string with_id(std::string line, const std::string& id)
{
    if (const auto at = line.find("{id}"); at != std::string::npos) {
        line.replace(at, 4, id);
    }
    return line;
}

// A song is written off only when the service says plainly, again and again over an
// hour, that the task does not exist, or when it is older than the limit.
// A song is written off by its age only when the service agrees that it is gone: a task
// still made or being made stays whatever the local clock says, and a submission time in
// the future (the clock moved) is said once and kept.
TEST_F(RecoveryTest, AgeWritesOffOnlyWhatTheServiceNoLongerHas)
{
    using namespace std::chrono;
    const std::string start = "Recuperando 1 canciones pendientes.";
    const std::string gone = "Tarea {id} ya no está disponible en el servicio.";
    const std::string clock = "El reloj del sistema ha cambiado desde que se enviaron algunas canciones; se conservan "
                              "pendientes.";
    const std::string none = "Recuperación terminada: 0 canciones y 0 archivos descargados.";
    const sim::Canned not_there{404, "text/html", "<html>Not Found</html>"};
    const sim::Canned gone_410{410, "text/html", "<html>Gone</html>"};
    const sim::Canned busy{503, "text/html", "<html>Service Unavailable</html>"};
    const struct {
        const char* name;
        bool being_made;  // the service still makes the task
        // The age is subtracted from now, so -24h * 30 gives a submission time thirty days ahead
        // of the clock.
        hours age;  // by the local clock; negative: submitted in its future
        // Two answers cover one request for each of the two versions. One 404 and one 503 is the
        // mixed case: a version that was merely refused keeps the song pending, even past the age
        // limit.
        std::vector<sim::Canned> audio;  // the answers to the first audio requests
        Lines lines;
        // Really means that nothing is left pending. In the last case the song is not lost but
        // saved, which settles it just the same.
        bool given_up;
    } cases[] = {
        {"made, its audio 404, past the keeping time", false, 24h * 15, {not_there, not_there}, {start, gone, none}, true},
        {"made, its audio 410, past the keeping time", false, 24h * 15, {gone_410, gone_410}, {start, gone, none}, true},
        {"made, its audio 404, a day old", false, 24h, {not_there, not_there}, {start, none}, false},
        {"made, one version 404 and one refused, past the keeping time", false, 24h * 15, {not_there, busy},
         {start, none}, false},
        {"being made, thirty days by a clock ahead", true, 24h * 30, {}, {start, none}, false},
        {"being made, submitted a month ahead of the clock", true, -24h * 30, {}, {start, clock, none}, false},
        {"made, submitted a month ahead of the clock", false, -24h * 30, {},
         {start, clock, "Guardada: *", "Guardada: *", "Canción completada: *",
          "Recuperación terminada: 1 canciones y 2 archivos descargados."},
         true},
    };
    Timings timings = test::fast_timings();
    // Tasks still being made last an hour here, so this deadline is what ends the wait in those
    // cases.
    timings.deadline = 100ms;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new simulator for each case, so that audio answers scripted for one case cannot be
        // served in the next.
        start_simulator(c.being_made ? 1h : 0ms);
        recorder = {};
        // Each case saves under the same title; a file left by the one before would push the new
        // song to another name.
        fs::remove_all(output.path());
        fs::create_directories(output.path());
        const std::string id = create_task("Luna de Papel");
        ASSERT_FALSE(id.empty());
        write_submitted(id, "Luna de Papel", system_clock::now() - c.age);
        for (const sim::Canned& answer : c.audio) {
            simulator->script("audio", answer);
        }

        const RecoveryResult result = recover(timings);

        Lines expected;
        for (const std::string& line : c.lines) {
            expected.push_back(with_id(line, id));
        }
        EXPECT_TRUE(test::lines_match(recorder.lines, expected));
        EXPECT_EQ(result.settled, c.given_up);
        // Checked apart from the result: settled is what recovery reports, this is what the
        // journal will tell the next program.
        EXPECT_EQ(still_pending(), c.given_up ? 0u : 1u);
    }
}

// A name counts as taken when the MP3, its part file or the .lrc of that stem (or its part
// file) is: a song never sits beside lyrics that are not its own, and its own lyrics
// always share its stem.
TEST_F(RecoveryTest, PlantedLyricsNeverPairWithTheNewSong)
{
    start_simulator(0ms);
    // Lies outside the Version folders and serves as the link's target, so that a write through
    // the planted link would show up as changed text.
    const fs::path elsewhere = output.path() / "elsewhere.lrc";
    const struct {
        const char* name;
        // Gets the exact path the song's lyrics would take and puts something there, or returns
        // false where the platform cannot make that kind of file.
        std::function<bool(const fs::path& lrc)> plant;  // false: not on this platform
        // When true, the song must move to "Luna de Papel_1 (2)" with both its MP3 and its .lrc;
        // when false it keeps the plain stem.
        bool taken;
    } cases[] = {
        {"nothing", [](const fs::path&) { return true; }, false},
        {"another song's .lrc", [](const fs::path& lrc) {
             test::write_file(lrc, "[ti:Otra]\r\n[00:01.00]ajena\r\n");
             return true;
         }, true},
        {"a link", [&](const fs::path& lrc) { return test::make_symlink(elsewhere, lrc); }, true},
        {"a FIFO", [](const fs::path& lrc) { return test::make_fifo(lrc); }, true},
        {"a folder", [](const fs::path& lrc) { return fs::create_directory(lrc); }, true},
        {"a .lrc.part another program holds", [](const fs::path&) { return true; }, true},
        {"a .lrc.part a killed program left", [](const fs::path& lrc) {
             // += appends to the name without a separator, giving "Luna de Papel_1.lrc.part"; the
             // / operator would have made a child path.
             fs::path part = lrc;
             part += ".part";
             test::write_file(part, "[00:00.00]cortado");
             return true;
         }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = {};
        fs::remove_all(output.path());
        fs::create_directories(output.path() / "Version_1");
        test::write_file(elsewhere, "kept");
        // This has to match the stem recovery derives from the title and version 1, or the planted
        // file would not stand in its way.
        const fs::path planted = output.path() / "Version_1" / "Luna de Papel_1.lrc";
        if (!c.plant(planted)) {
            continue;
        }
        // The held part file must stay open during the whole recovery, longer than the plant
        // function lives, so it is opened here and kept in an optional.
        std::optional<PartFile> holder;
        if (std::string_view(c.name).starts_with("a .lrc.part another")) {
            holder.emplace(planted);
            ASSERT_TRUE(holder->open());
        }
        // symlink_status looks at the link itself; status would follow it and report the type of
        // the target.
        const auto before = fs::symlink_status(planted).type();
        // Just a regular file is read: opening a FIFO with no writer would block the test, and a
        // link would give the text of its target.
        const std::string planted_text = fs::is_regular_file(fs::symlink_status(planted)) ? test::read_file(planted) : "";
        const std::string id = create_task("Luna de Papel");
        write_submitted(id, "Luna de Papel", std::chrono::system_clock::now());

        recover();
        // Released before the checks, since one of them expects no .lrc.part to remain.
        holder.reset();

        const std::string stem = c.taken ? "Luna de Papel_1 (2)" : "Luna de Papel_1";
        const fs::path folder = output.path() / "Version_1";
        EXPECT_TRUE(fs::is_regular_file(folder / (stem + ".mp3")));
        EXPECT_TRUE(fs::is_regular_file(folder / (stem + ".lrc")));
        // One file for each of the two versions, so the clash on version 1 neither lost a song nor
        // made an extra copy.
        EXPECT_EQ(test::saved_files(output.path()).size(), 2u);
        // When the name was free, the song's own .lrc now stands at the planted path, so its type
        // is expected to change.
        if (c.taken) {
            EXPECT_EQ(fs::symlink_status(planted).type(), before) << "what was planted stays as it was";
        }
        if (!planted_text.empty()) {
            EXPECT_EQ(test::read_file(planted), planted_text);
        }
        EXPECT_EQ(test::read_file(elsewhere), "kept");
        EXPECT_FALSE(fs::exists(folder / "Luna de Papel_1.lrc.part")) << "a killed program's part file goes";
        // The other name is settled once for the MP3 and its lyrics together; a "(3)" would mean
        // that the stem moved on a second time.
        EXPECT_FALSE(fs::exists(folder / "Luna de Papel_1 (3).mp3"));
    }
}

// A version noted as publishing is finished only when the file at its name carries this
// song's tag; what it has already (row, playlist entry, .lrc) it does not get twice.
TEST_F(RecoveryTest, APublishedVersionIsFinishedOnlyWhenItsTagNamesTheSong)
{
    start_simulator(0ms);
    const fs::path first = output.path() / "Version_1" / "Luna de Papel_1.mp3";
    // Builds the record written before a version is put in place: it ties version 1 of the task to
    // a key and to the full path of the file. Callers add it after the submitted record, as the
    // journal's last line.
    const auto publishing_line = [&](const std::string& id, const std::string& key) {
        return nlohmann::json{{"record", "publishing"}, {"task_id", id},  {"version", 1},
                              {"key", key},             {"file", utf8_from_path(first)}}
                   .dump() +
               "\n";
    };
    // Counts by task id, so downloads of songs from earlier blocks in this test do not matter.
    const auto v1_requests = [&](const std::string& id) {
        return std::ranges::count(audio_requests(), audio_path(id, 1));
    };

    // Killed after the row, the playlist entry and the .lrc, before the journal's note.
    {
        const std::string id = create_task("Luna de Papel");
        write_submitted(id, "Luna de Papel", std::chrono::system_clock::now());
        // A full recovery first, to get a truly tagged MP3 with its catalogue row, playlist entry
        // and lyrics; the journal is then set back to an earlier moment.
        recover();
        ASSERT_TRUE(fs::is_regular_file(first));
        // The key is taken from the catalogue, so the publishing record below names exactly what
        // the file's tag carries.
        const std::string key = test::catalogue_rows(output.path()).at(0).at(9);
        const std::string lrc_before = test::read_file(fs::path(first).replace_extension(".lrc"));
        // Version 2 counts as saved and version 1 is left as merely publishing, so version 1 is
        // the one thing still to finish.
        write_submitted(id, "Luna de Papel", std::chrono::system_clock::now(), {{2, ""}});
        test::write_file(journal_file(), test::read_file(journal_file()) + publishing_line(id, key));
        recorder = {};

        const RecoveryResult result = recover();

        EXPECT_TRUE(result.settled);
        // The single request is the one from the first recovery; the second finished the version
        // from the file already on disk.
        EXPECT_EQ(v1_requests(id), 1) << "downloaded again";
        EXPECT_EQ(test::saved_files(output.path()).size(), 2u);
        EXPECT_EQ(test::catalogue_rows(output.path()).size(), 2u);
        EXPECT_EQ(test::playlist_files(output.path()), test::saved_files(output.path()));
        EXPECT_EQ(test::read_file(fs::path(first).replace_extension(".lrc")), lrc_before);
        // Version 1 is still announced and counted as a file, although no audio was fetched for it
        // this time.
        EXPECT_TRUE(test::lines_match(recorder.lines, {"Recuperando 1 canciones pendientes.",
                                                       "Guardada: Luna de Papel_1.mp3", "Canción completada: *",
                                                       "Recuperación terminada: 1 canciones y 1 archivos descargados."}));
        EXPECT_EQ(still_pending(), 0u);
    }
    // Another file under the name, untagged or another song's: the version is saved beside
    // it, the file kept.
    const std::string other_song = test::read_file(first);
    for (const std::string& there : {std::string("earlier song"), other_song}) {
        fs::remove_all(output.path());
        fs::create_directories(first.parent_path());
        test::write_file(first, there);
        const std::string id = create_task("Luna de Papel");
        // The new task's real key is read from the service, so the publishing record is right in
        // all but one point: the file under that name is not this song.
        const StatusAnswer record = client({}).status(id);
        ASSERT_TRUE(record);
        const std::string key = audio_urls(*record).kept.at(0).key();
        write_submitted(id, "Luna de Papel", std::chrono::system_clock::now());
        test::write_file(journal_file(), test::read_file(journal_file()) + publishing_line(id, key));

        recover();

        EXPECT_EQ(test::read_file(first), there);
        EXPECT_TRUE(fs::is_regular_file(output.path() / "Version_1" / "Luna de Papel_1 (2).mp3"));
        // Here the one request belongs to this recovery: the file at the name was rejected and the
        // audio had to be downloaded.
        EXPECT_EQ(v1_requests(id), 1);
        EXPECT_EQ(still_pending(), 0u);
    }
}

// A temporary file a killed program left where files cannot be made without a name is
// removed by the next save in that folder; a young one may be another program's.
TEST_F(RecoveryTest, TemporaryFilesOfAKilledProgramAreRemoved)
{
    start_simulator(0ms);
    const fs::path folder = output.path() / "Version_1";
    fs::create_directories(folder);
    const fs::path old_one = folder / ".morvesk-4242-0.tmp";
    const fs::path young_one = folder / ".morvesk-4242-1.tmp";
    test::write_file(old_one, "cortado");
    test::write_file(young_one, "en curso");
    // Both files have just been written, so the old one's time is set back an hour; age is all
    // that tells them apart to recovery.
    fs::last_write_time(old_one, fs::file_time_type::clock::now() - std::chrono::hours(1));
    // Files are tidied as part of a save, so a pending song is needed to make recovery write in
    // that folder.
    write_submitted(create_task("Luna de Papel"), "Luna de Papel", std::chrono::system_clock::now());

    recover();

    EXPECT_FALSE(fs::exists(old_one));
    EXPECT_TRUE(fs::exists(young_one));
    EXPECT_TRUE(fs::is_regular_file(folder / "Luna de Papel_1.mp3"));
}

// Before a run the window stays quiet when nothing is pending; a recovery asked for on the
// command line says so.
TEST_F(RecoveryTest, EarlierSongsAreClaimedAndRecoveredOnce)
{
    start_simulator(0ms);
    const struct {
        const char* name;
        bool one_pending;
        bool stopped_before;
        WhenNonePending when_none;
        Lines lines;  // said in this order, among lines about covers
        // The values stand for songs, files, settled and stopped, in that order. A stopped
        // recovery is not settled, as its song is still to be done.
        RecoveryResult expected;
    } cases[] = {
        {"nothing pending, asked for", false, false, WhenNonePending::say_so,
         {"Recuperando 0 canciones pendientes.", "Recuperación terminada: 0 canciones y 0 archivos descargados."},
         {0, 0, true, false}},
        {"nothing pending, before a run", false, false, WhenNonePending::stay_silent, {}, {0, 0, true, false}},
        {"one song pending, before a run", true, false, WhenNonePending::stay_silent,
         {"Recuperando 1 canciones pendientes.", "Guardada: Sueños de Cristal_1.mp3",
          "Guardada: Sueños de Cristal_2.mp3", "Canción completada: Sueños de Cristal (2 versión(es) guardada(s)).",
          "Recuperación terminada: 1 canciones y 2 archivos descargados."},
         {1, 2, true, false}},
        {"one song pending, stopped before", true, true, WhenNonePending::say_so,
         {"Recuperando 1 canciones pendientes.", "Recuperación terminada: 0 canciones y 0 archivos descargados."},
         {0, 0, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = {};
        // The case that stops beforehand leaves the flag set, and any case after it would end at
        // once.
        stop.clear();
        // Removing the whole folder means the cases with nothing pending start without a journal
        // file at all.
        fs::remove_all(journal_file().parent_path());
        if (c.one_pending) {
            write_submitted(create_task("Sueños de Cristal"), "Sueños de Cristal", std::chrono::system_clock::now());
        }
        if (c.stopped_before) {
            // Set before the call, so the pending song is counted in the first line, but nothing
            // is fetched for it.
            stop.set();
        }
        Journal journal(journal_file());
        SunoClient recovering = client(recorder.log_sink(), test::fast_timings(), &stop);
        const RecoveryResult result =
            recover_earlier_songs({recovering, &journal, recorder.log_sink(), stop, test::fast_timings(), {}}, c.when_none);

        Lines said;
        for (const std::string& line : recorder.lines) {
            // Cover messages are not what this test is about, so they are dropped before the exact
            // comparison.
            if (!line.starts_with("Sin portada para ")) {
                said.push_back(line);
            }
        }
        EXPECT_EQ(said, c.lines);
        EXPECT_EQ(result.songs, c.expected.songs);
        EXPECT_EQ(result.files, c.expected.files);
        EXPECT_EQ(result.settled, c.expected.settled);
        EXPECT_EQ(result.stopped, c.expected.stopped);
    }
}

// Covers one pending song against each kind of status answer. What matters is whether the answer
// speaks about the task itself, and so counts towards writing it off, or about the account or the
// service, and so changes nothing.
TEST_F(RecoveryTest, HowAPendingSongEnds)
{
    using namespace std::chrono;
    const std::string gone = "Tarea {id} ya no está disponible en el servicio.";
    const std::string not_found = "El servicio no encuentra la tarea {id}; se volverá a consultar en otra recuperación.";
    const std::string start = "Recuperando 1 canciones pendientes.";
    const std::string none = "Recuperación terminada: 0 canciones y 0 archivos descargados.";
    // The same number goes into the HTTP status and the JSON body, as opposed to body_code, where
    // HTTP says 200 and the body alone carries the refusal.
    const auto http = [](int status) { return sim::Canned{status, "application/json", R"({"code":)" + std::to_string(status) + "}"}; };
    const auto body_code = [](int code) {
        return sim::Canned{200, "application/json", R"({"code":)" + std::to_string(code) + R"(,"msg":"x","data":null})"};
    };
    const std::string http_404 = "Error consultando {id}: HTTP 404";
    // Today's 404 is added to the earlier ones. Answers 120 and 60 minutes ago make three over two
    // hours, so the song is given up; 40 and 20 make three over just 40 minutes, so it stays; one
    // 300 minutes ago makes two, which are too few however far apart. Past fourteen days a single
    // 404 is enough, but a task still being made is kept.
    std::vector<EndCase> cases = {
        {"404 once", http(404), true, 0h, {start, http_404, not_found, none}, false},
        {"410 in HTML once", sim::Canned{410, "text/html", "<html>Gone</html>"}, true, 0h,
         {start, "Error consultando {id}: HTTP 410", not_found, none}, false},
        {"404 a third time, over two hours", http(404), true, 0h, {start, http_404, gone, none}, true,
         {minutes(120), minutes(60)}},
        {"404 a third time within the hour", http(404), true, 0h, {start, http_404, not_found, none}, false,
         {minutes(40), minutes(20)}},
        {"404 a second time, hours apart", http(404), true, 0h, {start, http_404, not_found, none}, false,
         {minutes(300)}},
        {"code 404 in the body a third time", std::nullopt, false, 0h, {start, gone, none}, true,
         {minutes(90), minutes(61)}},
        {"404 once, but older than the limit", http(404), true, 24h * 14 + 1h, {start, http_404, gone, none}, true},
        {"terminal status",
         sim::Canned{200, "application/json", R"({"data":{"status":"CONTENT_FILTER"}})"}, true, 0h,
         {start, "Tarea {id} terminó con estado CONTENT_FILTER.", none}, true},
        {"success without addresses",
         sim::Canned{200, "application/json", R"({"data":{"status":"SUCCESS","response":{"sunoData":[]}}})"}, true, 0h,
         {start, "La tarea {id} terminó sin direcciones de audio; queda pendiente.", none}, false},
        {"unfinished after thirteen days", std::nullopt, true, 24h * 13, {start, none}, false},
        // Still in the making: the local clock alone never writes it off.
        {"unfinished after fourteen days", std::nullopt, true, 24h * 14 + 1h, {start, none}, false},
    };
    // Refusals about the key, the pace, credits or maintenance say nothing about the task.
    for (int status : {401, 402, 403, 408, 409, 423, 425, 429, 451}) {
        // Two "no such task" answers, 180 and 120 minutes old, are already in the journal, so one
        // more would write the song off. That it stays pending proves that these statuses are not
        // counted.
        cases.push_back({"HTTP " + std::to_string(status), http(status), true, 0h,
                         {start, "Error consultando {id}: HTTP " + std::to_string(status), none}, false,
                         {minutes(180), minutes(120)}});
    }
    // A 410 inside the body is among the refusals that do not count, unlike HTTP 410 in the table
    // above. No error line is expected for these either.
    for (int code : {400, 402, 405, 409, 410, 429, 430, 451, 455}) {
        cases.push_back({"code " + std::to_string(code) + " in the body", body_code(code), true, 0h, {start, none},
                         false, {minutes(180), minutes(120)}});
    }
    start_simulator(1h);
    Timings timings = test::fast_timings();
    // One simulator serves all the cases with tasks of an hour, so a case whose song is neither
    // finished nor refused ends by this deadline.
    timings.deadline = 100ms;
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = {};
        // The made-up id takes the first six characters of the case name, which gives
        // "olvidada-code 4" for the one case that uses it.
        const std::string id = c.known_task ? create_task("Luna de Papel") : "olvidada-" + c.name.substr(0, 6);
        ASSERT_FALSE(id.empty());
        std::vector<system_clock::time_point> earlier;
        for (const minutes ago : c.not_found_before) {
            earlier.push_back(system_clock::now() - ago);
        }
        write_submitted(id, "Luna de Papel", system_clock::now() - c.age, {}, earlier);
        if (c.answer) {
            // Scripted for a single request; if recovery polls again, the simulator answers for
            // itself that the task is still being made.
            simulator->script("status", *c.answer);
        }
        const RecoveryResult result = recover(timings);

        Lines expected;
        for (const std::string& line : c.lines) {
            expected.push_back(with_id(line, id));
        }
        EXPECT_EQ(recorder.lines, expected);
        EXPECT_EQ(result.settled, c.given_up);
        EXPECT_EQ(still_pending(), c.given_up ? 0u : 1u);
    }
    // Holds for all the cases together: no ending in this table should lead to a download.
    EXPECT_TRUE(audio_requests().empty());
}

// A service in maintenance or over its rate limit costs each song a short wait, not the
// whole wait for the task; the songs stay pending for a later recovery.
TEST_F(RecoveryTest, ServiceThatCannotServeLeavesEachSongPendingAfterAShortWait)
{
    const struct {
        const char* name;
        sim::Canned answer;
        std::string reason;
    } cases[] = {
        {"maintenance in the body", {200, "application/json", R"({"code":455,"msg":"maintenance"})"}, "código 455"},
        {"rate limit in the body", {200, "application/json", R"({"code":430,"msg":"too frequent"})"}, "código 430"},
        {"rate limit as HTTP status", {405, "application/json", R"({"code":405})"}, "HTTP 405"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replacing the simulator also throws away the busy answers the previous case did not use
        // up.
        start_simulator(1h);
        recorder = {};
        const std::string first = create_task("Luna de Papel");
        const std::string second = create_task("Sol de Mayo");
        write_submitted(second, "Sol de Mayo", std::chrono::system_clock::now());
        // write_submitted overwrites the journal, so the second song's record is set aside here
        // and added back after the first. The order in the file is then Luna de Papel, Sol de
        // Mayo, the same as in the expected lines.
        const std::string second_record = test::read_file(journal_file());
        write_submitted(first, "Luna de Papel", std::chrono::system_clock::now());
        test::write_file(journal_file(), test::read_file(journal_file()) + second_record);
        // One scripted answer serves one request, so many are queued to keep the service busy
        // through all the polls of both songs.
        for (int answer = 0; answer < 200; ++answer) {
            simulator->script("status", c.answer);
        }
        Timings timings = test::fast_timings();
        // With an hour for the task and 200ms for a busy service, finishing within the 30 seconds
        // allowed below can only come from the short wait.
        timings.deadline = 1h;
        timings.busy_wait = 200ms;

        // Runs on another thread so that the test can limit how long it waits; called directly, a
        // recovery that never gave up would hang the whole test program.
        auto finished = std::async(std::launch::async, [&] { return recover(timings); });
        const bool ended = finished.wait_for(30s) == std::future_status::ready;
        stop.set();  // so that a failure cannot leave the recovery waiting
        ASSERT_TRUE(ended) << "recovery waited on a service that cannot serve";
        // By now the recovery has ended, so clearing the flag cannot set it going again; the next
        // case needs it clear.
        stop.clear();
        const RecoveryResult result = finished.get();

        // One line per song shows that the second song was tried too, and that the first refusal
        // did not end the recovery.
        Lines busy_lines;
        for (const std::string& line : recorder.lines) {
            if (line.starts_with("El servicio no atiende ahora")) {
                busy_lines.push_back(line);
            }
        }
        EXPECT_EQ(busy_lines, (Lines{"El servicio no atiende ahora (" + c.reason + "); Luna de Papel queda pendiente.",
                                     "El servicio no atiende ahora (" + c.reason + "); Sol de Mayo queda pendiente."}));
        EXPECT_FALSE(result.settled);
        EXPECT_EQ(still_pending(), 2u);
        EXPECT_TRUE(audio_requests().empty());
    }
}

// Each "no such task" answer is kept, so that three recoveries hours apart write it off.
TEST_F(RecoveryTest, NoSuchTaskAnswersAddUpAcrossRecoveries)
{
    start_simulator(1h);
    Timings timings = test::fast_timings();
    timings.deadline = 100ms;
    const auto now = std::chrono::system_clock::now();
    // The simulator never created "olvidada", so it denies the task by itself. The journal starts
    // with one such answer two hours old: the first recovery makes it two, the second makes it
    // three over two hours, which is past both limits.
    write_submitted("olvidada", "Luna de Papel", now - std::chrono::hours(3), {}, {now - std::chrono::hours(2)});

    recover(timings);
    ASSERT_EQ(still_pending(), 1u);
    // Named for the third answer, not for a third recovery.
    const RecoveryResult third = recover(timings);

    EXPECT_TRUE(third.settled);
    EXPECT_EQ(still_pending(), 0u);
    EXPECT_EQ(recorder.lines.back(), "Recuperación terminada: 0 canciones y 0 archivos descargados.");
    // The lines of both recoveries are in the recorder; the one before the closing summary belongs
    // to the last.
    EXPECT_EQ(recorder.lines.at(recorder.lines.size() - 2), "Tarea olvidada ya no está disponible en el servicio.");
}

TEST_F(RecoveryTest, VersionsSavedBeforeAreNeitherFetchedNorSavedAgain)
{
    start_simulator(0ms);
    const std::string title = "Sueños de Cristal";
    const std::string id = create_task(title);
    // Version 1 is noted as saved without a key, so recovery has just its number to go by.
    write_submitted(id, title, std::chrono::system_clock::now(), {{1, ""}});
    const fs::path earlier = output.path() / "Version_1" / path_from_utf8("Sueños de Cristal_1.mp3");
    fs::create_directories(earlier.parent_path());
    // Text that is plainly not audio, so that a new download over it could not go unnoticed.
    test::write_file(earlier, "saved before the crash");

    const RecoveryResult result = recover();

    // The count of one version covers what this recovery saved, not the version that was there
    // before.
    EXPECT_EQ(recorder.lines, (Lines{"Recuperando 1 canciones pendientes.", "Guardada: Sueños de Cristal_2.mp3",
                                     "Canción completada: Sueños de Cristal (1 versión(es) guardada(s)).",
                                     "Recuperación terminada: 1 canciones y 1 archivos descargados."}));
    EXPECT_TRUE(result.settled);
    EXPECT_EQ(audio_requests(), (Lines{audio_path(id, 2)}));
    EXPECT_EQ(test::read_file(earlier), "saved before the crash");
    // A single entry in the folder rules out a second copy under another name, and also lyrics or
    // temporary files left beside the first.
    EXPECT_EQ(std::distance(fs::directory_iterator(earlier.parent_path()), fs::directory_iterator()), 1);
    EXPECT_EQ(still_pending(), 0u);
}

// After a kill between two versions the service may list the versions in another order:
// the one saved is known by its clip id, else by its address, not by its place.
TEST_F(RecoveryTest, VersionsAreMatchedByClipIdElseByAddress)
{
    start_simulator(0ms);
    const struct {
        const char* name;
        bool clip_ids;
        bool key_is_address;
    } cases[] = {{"clip ids", true, false}, {"addresses only", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = {};
        fs::remove_all(output.path() / "Version_1");
        fs::remove_all(output.path() / "Version_2");
        const std::string title = "Sueños de Cristal";
        const std::string id = create_task(title);
        const auto url = [&](int version) { return simulator->base_url() + audio_path(id, version); };
        // The journal's key takes the form recovery has to compare: the address when the service
        // gives no ids, else the clip id, built exactly as in the entries below.
        const std::string saved_key = c.key_is_address ? url(1) : id + "-1";
        write_submitted(id, title, std::chrono::system_clock::now(), {{1, saved_key}});
        const fs::path earlier = output.path() / "Version_1" / path_from_utf8("Sueños de Cristal_1.mp3");
        fs::create_directories(earlier.parent_path());
        test::write_file(earlier, "saved before the kill");
        nlohmann::json entries = nlohmann::json::array();
        // Version 2 comes first in the list. A match by place would take it for the saved one and
        // download version 1 again.
        for (int version : {2, 1}) {
            nlohmann::json entry{{"audioUrl", url(version)}};
            if (c.clip_ids) {
                entry["id"] = id + "-" + std::to_string(version);
            }
            entries.push_back(entry);
        }
        // The simulator is shared by both cases, so earlier downloads are counted first and just
        // the increase is checked.
        const auto requests_before = audio_requests().size();
        simulator->script("status", {200, "application/json",
                                     nlohmann::json{{"data", {{"status", "SUCCESS"}, {"response", {{"sunoData", entries}}}}}}
                                         .dump()});

        const RecoveryResult result = recover();

        EXPECT_EQ(recorder.lines, (Lines{"Recuperando 1 canciones pendientes.",
                                         "Sin portada para Sueños de Cristal_2.mp3: el servicio no dio ninguna",
                                         "Guardada: Sueños de Cristal_2.mp3",
                                         "Canción completada: Sueños de Cristal (1 versión(es) guardada(s)).",
                                         "Recuperación terminada: 1 canciones y 1 archivos descargados."}));
        EXPECT_TRUE(result.settled);
        EXPECT_EQ(audio_requests().size(), requests_before + 1);
        EXPECT_EQ(audio_requests().back(), audio_path(id, 2));
        EXPECT_EQ(test::read_file(earlier), "saved before the kill");
        // Compares the audio itself, since the file name alone would not show that the right
        // version was put under it.
        EXPECT_EQ(test::after_tag(test::read_file(output.path() / "Version_2" / path_from_utf8("Sueños de Cristal_2.mp3"))),
                  simulator->audio_bytes(audio_path(id, 2)).value());
        EXPECT_EQ(still_pending(), 0u);
    }
}

// A song that can never be written is given up after a few recoveries, with a line saying
// where it would have gone; it never spins, and a relative folder is never taken from the
// working folder.
TEST_F(RecoveryTest, DestinationsThatCanNeverBeWrittenAreGivenUp)
{
    start_simulator(0ms);
    // A regular file where a folder would be needed: no directory can be created beneath it, so
    // that destination fails at every attempt.
    test::write_file(output.path() / "a file", "x");
    const std::string base = utf8_from_path(output.path());
    const struct {
        const char* name;
        // The NUL title is given with its length, 13, being 4 for "Luna", 1 for the NUL and 8 for
        // "de Papel"; without it the string would end at the NUL. The log is expected to show
        // U+FFFD in its place. That literal is split after \xBD because the "de" that follows
        // would be read as more hex digits.
        std::string title;
        std::string folder;
        // A folder that is not a full path can never become right, so it is given up at the first
        // recovery; a failed write could be temporary and gets three.
        int recoveries;  // until given up
        std::string last_line;
    } cases[] = {
        {"title with a NUL", std::string("Luna\0de Papel", 13), base, 3,
         "La canción Luna\xEF\xBF\xBD" "de Papel no se pudo guardar en " + base + " tras 3 intentos; se da por perdida."},
        {"folder under a file", "Luna de Papel", base + "/a file/lote", 3,
         "La canción Luna de Papel no se pudo guardar en " + base + "/a file/lote tras 3 intentos; se da por perdida."},
        {"relative folder", "Luna de Papel", "lote", 1,
         "La canción Luna de Papel no se puede recuperar: su carpeta «lote» no es una ruta completa."},
        {"empty folder", "Luna de Papel", "", 1,
         "La canción Luna de Papel no se puede recuperar: su carpeta «» no es una ruta completa."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = create_task("Luna de Papel");
        write_submitted(id, c.title, std::chrono::system_clock::now(), {}, {}, c.folder);
        for (int recovery = 1; recovery <= c.recoveries; ++recovery) {
            // Checks before each round that the song survived the earlier failures, so the loop
            // cannot pass by giving up too soon.
            ASSERT_EQ(still_pending(), 1u) << recovery;
            recorder = {};
            const auto started = std::chrono::steady_clock::now();
            const RecoveryResult result = recover();
            // Guards against retrying without end inside a single recovery.
            EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
            EXPECT_EQ(result.settled, recovery == c.recoveries);
        }
        // Needed before end()[-2] below, which would read outside the vector if fewer than two
        // lines were logged.
        ASSERT_GE(recorder.lines.size(), 2u);
        EXPECT_EQ(recorder.lines.end()[-2], c.last_line);
        EXPECT_EQ(still_pending(), 0u);
    }
    // Checked after all the cases: a relative "lote" joined to the working folder would have left
    // a directory there.
    EXPECT_FALSE(fs::exists(fs::current_path() / "lote"));
}

// Recovery polls through the same outage wait as a run: the song is saved once the service
// is back, and an outage past the bound leaves it pending and ends the recovery.
TEST_F(RecoveryTest, OutageIsWaitedOutAndItsBoundLeavesTheSongPending)
{
    const struct {
        const char* name;
        bool back;
        int songs;
        bool settled;
        std::size_t pending;
        const char* outage_end;
    } cases[] = {
        {"service back", true, 1, true, 0, "Conexión recuperada."},
        {"away past the bound", false, 0, false, 1, "Sin conexión con el servicio durante *"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_simulator(0ms);
        recorder = {};
        // The task must exist before the service vanishes, since creating it needs a connection.
        const std::string task_id = create_task("Canción en espera");
        write_submitted(task_id, "Canción en espera", std::chrono::system_clock::now());
        simulator->vanish();
        Timings timings = test::fast_timings();
        timings.outage_probe_interval = 10ms;
        // An outage that is not over after 50ms counts as lost, which keeps the second case short.
        timings.outage_limit = 50ms;
        std::vector<bool> told;
        // Bringing the service back from inside the callback makes sure the wait has begun by
        // then, with no timing left to chance. The list of calls later shows one start and one end
        // in both cases.
        const RunObserver::NetworkWait waiting = [&](bool now_waiting) {
            told.push_back(now_waiting);
            if (now_waiting && c.back) {
                simulator->come_back();
            }
        };

        // Declared outside the scope that holds the Journal, so it can be checked after the
        // journal is closed and still_pending opens it again.
        RecoveryResult result;
        {
            Journal journal(journal_file());
            const Claim claim = journal.claim_free();
            ASSERT_TRUE(claim.ok()) << claim.error();
            SunoClient recovering = client(recorder.log_sink(), timings, &stop);
            // Calls recover_songs directly because the fixture's recover passes no callback for
            // the network wait.
            result = recover_songs({recovering, &journal, recorder.log_sink(), stop, timings, waiting}, claim.value());
        }

        EXPECT_EQ(result.songs, c.songs);
        EXPECT_EQ(result.settled, c.settled);
        EXPECT_EQ(result.network_lost, !c.back);
        EXPECT_EQ(still_pending(), c.pending);
        EXPECT_EQ(told, (std::vector<bool>{true, false}));
        const std::string line = c.outage_end;
        EXPECT_TRUE(std::any_of(recorder.lines.begin(), recorder.lines.end(), [&](const std::string& logged) {
            // A trailing asterisk compares just the text before it, as that message goes on with a
            // duration that varies; otherwise the whole line must match.
            return line.back() == '*' ? logged.starts_with(line.substr(0, line.size() - 1)) : logged == line;
        }));
    }
}

}  // namespace
}  // namespace morvesk
