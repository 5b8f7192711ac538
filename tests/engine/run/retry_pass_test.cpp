// A version whose download failed is tried once more before the run ends; what still
// fails stays pending in the journal.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/run/generator.h"
#include "engine/storage/journal.h"
#include "engine_test_support.h"
#include "simulator/simulator.h"
#include "support/files.h"
#include "support/saved_songs.h"
#include "support/temp_dir.h"

namespace morvesk {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Progress = std::vector<std::pair<int, int>>;

const std::string RETRYING = "Reintentando 1 versión(es) que no se pudieron descargar.";
const std::string LEFT_PENDING = "1 versión(es) no se pudieron guardar; quedan pendientes para la próxima recuperación.";
const sim::Canned SERVER_ERROR{503, "text/html", "<html>Service Unavailable</html>"};
const sim::Canned NOT_AUDIO{200, "text/html", "<html>Mantenimiento</html>"};

sim::Options service(int versions)
{
    sim::Options options;
    options.api_key = test::API_KEY;
    options.versions = versions;
    options.task_duration = std::chrono::milliseconds(0);
    options.audio_seconds = 0.5;
    return options;
}

class RetryPassTest : public testing::Test {
protected:
    // A fresh service whose first audio requests get `audio_answers`, and a fresh output
    // folder and journal.
    void start(const sim::Options& options, const std::vector<sim::Canned>& audio_answers = {})
    {
        simulator.reset();
        simulator.emplace(options);
        for (const sim::Canned& answer : audio_answers) {
            simulator->script("audio", answer);
        }
        recorder = {};
        stop.clear();
        fs::remove_all(output.path());
        fs::create_directories(output.path());
        fs::remove(journal_file());
    }

    // A run of one song with a journal; `on_line` sees each line as it is said.
    RunSummary run_one_song(const std::function<void(const std::string&)>& on_line = {})
    {
        const LogSink log = [this, on_line](const std::string& line) {
            recorder.log_sink()(line);
            if (on_line) {
                on_line(line);
            }
        };
        Journal journal(journal_file());
        const Timings timings = test::fast_timings();
        Generator run(SunoClient(test::API_KEY, log, simulator->base_url(), timings), output.path(), 1, 1, log,
                      recorder.progress_sink(), stop, timings, &journal);
        return run.run();
    }

    std::size_t audio_requests() const
    {
        return std::ranges::count_if(simulator->requests(),
                                     [](const sim::Request& request) { return request.target.starts_with("/audio/"); });
    }

    std::size_t said(const std::string& start) const
    {
        return std::ranges::count_if(recorder.lines, [&](const std::string& line) { return line.starts_with(start); });
    }

    // The lines from the retry's announcement on.
    Lines from_retry() const
    {
        const auto at = std::ranges::find(recorder.lines, RETRYING);
        return Lines(at, recorder.lines.end());
    }

    // Songs the journal still holds once the run's program is gone.
    std::size_t still_pending() { return Journal(journal_file()).count_free(); }

    fs::path journal_file() const { return settings.path() / "suno-journal.jsonl"; }

    std::optional<sim::Simulator> simulator;
    test::TempDir settings;
    test::TempDir output;
    test::Recorder recorder;
    StopFlag stop;
};

TEST_F(RetryPassTest, FailedDownloadIsTriedOnceMoreBeforeTheRunEnds)
{
    sim::Options cut_off = service(1);
    cut_off.fault_rate = 1.0;
    cut_off.faults = {sim::Fault::ResetMidBody};
    const std::string saved = "Guardada: *";
    const std::string completed = "Canción completada: *";
    const std::string finished = "Proceso finalizado: 1 canciones y ";
    const struct {
        const char* name;
        sim::Options options;
        std::vector<sim::Canned> audio_answers;  // the first audio requests get these
        bool heal_on_failure;  // the service stops cutting files once one was cut
        int files;
        Progress progress;
        Lines after_retry;  // the lines from the retry's announcement on
    } cases[] = {
        // The song counts when its second try saves its only version.
        {"the only version refused once", service(1), {SERVER_ERROR}, false, 1, {{0, 1}, {1, 1}, {1, 1}},
         {RETRYING, saved, completed, finished + "1 archivos descargados."}},
        {"the only version cut off once", cut_off, {}, true, 1, {{0, 1}, {1, 1}, {1, 1}},
         {RETRYING, saved, completed, finished + "1 archivos descargados."}},
        // Counted and said complete once, at the first try; the retry only says what it saved.
        {"the first of two versions no audio once", service(2), {NOT_AUDIO}, false, 2, {{0, 1}, {1, 1}, {1, 1}},
         {RETRYING, saved, finished + "2 archivos descargados."}},
        {"the only version refused twice", service(1), {SERVER_ERROR, SERVER_ERROR}, false, 0, {{0, 1}, {0, 1}},
         {RETRYING, LEFT_PENDING, "Proceso finalizado: 0 canciones y 0 archivos descargados."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.options, c.audio_answers);
        const auto heal = [&](const std::string& line) {
            if (c.heal_on_failure && line.starts_with("Error descargando ")) {
                simulator->heal();
            }
        };

        const RunSummary summary = run_one_song(heal);

        EXPECT_TRUE(test::lines_match(from_retry(), c.after_retry));
        EXPECT_EQ(said(RETRYING), 1u);
        EXPECT_EQ(recorder.progress, c.progress);
        EXPECT_EQ(summary.songs_done, c.files > 0 ? 1 : 0);
        EXPECT_EQ(summary.files, c.files);
        EXPECT_EQ(summary.versions_left, c.options.versions - c.files);
        EXPECT_EQ(audio_requests(), static_cast<std::size_t>(c.options.versions + 1)) << "only the missing one again";
        // Every version saved once, under its own number, with its catalogue row.
        EXPECT_EQ(said("Guardada: "), static_cast<std::size_t>(c.files));
        EXPECT_EQ(said("Canción completada: "), static_cast<std::size_t>(summary.songs_done));
        EXPECT_EQ(test::saved_files(output.path()).size(), static_cast<std::size_t>(c.files));
        EXPECT_EQ(test::catalogued_files(output.path()), test::saved_files(output.path()));
        for (int version = 1; version <= c.files; ++version) {
            EXPECT_FALSE(fs::is_empty(output.path() / ("Version_" + std::to_string(version))));
        }
        EXPECT_EQ(still_pending(), c.files == c.options.versions ? 0u : 1u);
    }
}

// A version with no place on the disk is not tried again: within a run the disk does not
// change, and the line saying so is enough once.
TEST_F(RetryPassTest, VersionWithoutAPlaceIsNotTriedAgain)
{
    start(service(1));
    fs::remove_all(output.path() / "Version_1");
    test::write_file(output.path() / "Version_1", "not a folder");

    const RunSummary summary = run_one_song();

    EXPECT_EQ(said("No se pudo guardar "), 1u);
    EXPECT_EQ(said("Reintentando "), 0u);
    EXPECT_EQ(summary.versions_left, 1);
    EXPECT_EQ(still_pending(), 1u);
}

// A service that gives every version of a song one id: what the first try saved must not
// stand for the version it missed, which is tried again and saved under its own number.
TEST_F(RetryPassTest, VersionsSharingOneIdAreEachSavedOnce)
{
    start(service(2), {NOT_AUDIO});
    const std::string task = *SunoClient(test::API_KEY, {}, simulator->base_url(), test::fast_timings())
                                  .create_song("Otra canción", "balada");
    nlohmann::json entries = nlohmann::json::array();
    for (int version = 1; version <= 2; ++version) {
        entries.push_back({{"id", "clip"},
                           {"audioUrl", simulator->base_url() + "/audio/" + task + "/" + std::to_string(version) + ".mp3"},
                           {"prompt", "[Verse]\nla la"}});
    }
    simulator->script("status", {200, "application/json",
                                 nlohmann::json{{"code", 200},
                                                {"data", {{"status", "SUCCESS"}, {"response", {{"sunoData", entries}}}}}}
                                     .dump()});

    const RunSummary summary = run_one_song();

    EXPECT_EQ(said("Reintentando "), 1u);
    EXPECT_EQ(said("Guardada: "), 2u);
    EXPECT_EQ(summary.files, 2);
    EXPECT_EQ(summary.versions_left, 0);
    EXPECT_EQ(test::saved_files(output.path()).size(), 2u);
    EXPECT_EQ(test::catalogued_files(output.path()), test::saved_files(output.path()));
    EXPECT_FALSE(fs::is_empty(output.path() / "Version_1"));
    EXPECT_FALSE(fs::is_empty(output.path() / "Version_2"));
    EXPECT_EQ(still_pending(), 0u);
}

// After a stop the user waits for the end: nothing is fetched again, and the song stays
// pending for a later recovery.
TEST_F(RetryPassTest, StopBeforeThePassSkipsIt)
{
    start(service(1), {NOT_AUDIO});
    const RunSummary summary = run_one_song([this](const std::string& line) {
        if (line.starts_with("Error descargando ")) {
            stop.set();
        }
    });

    EXPECT_EQ(summary.end, RunEnd::stopped);
    EXPECT_EQ(said("Reintentando "), 0u);
    EXPECT_EQ(audio_requests(), 1u);
    EXPECT_EQ(recorder.lines.back(), "Proceso detenido.");
    EXPECT_EQ(still_pending(), 1u);
}

}  // namespace
}  // namespace morvesk
