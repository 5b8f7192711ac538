// A song is only sent when the journal can take its record: a paid song the journal does
// not know is lost at the next kill.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/run/generator.h"
#include "engine/storage/journal.h"
#include "engine_test_support.h"
#include "simulator/simulator.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace morvesk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

const std::string NOT_SENT = "No se envían más canciones: la lista de canciones pendientes no puede anotarlas (";

// The expected lines, each matched in order somewhere among the run's lines.
bool said_in_order(const Lines& lines, const Lines& expected)
{
    // Index of the first expected line not yet seen. It only moves forward, so {A, x, B} satisfies
    // {A, B} but {B, A} stops at 1 and fails.
    std::size_t next = 0;
    for (const std::string& line : lines) {
        // The bound check comes first because lines go on after the last match. Each side is
        // wrapped as a list of one so that lines_match applies its star to that pair alone.
        if (next < expected.size() && test::lines_match({line}, {expected[next]})) {
            ++next;
        }
    }
    return next == expected.size();
}

TEST(JournalGate, NoSongIsSentThatTheJournalCannotNote)
{
    const struct {
        const char* name;
        // Readies the journal's folder; false: this platform cannot make the case. What
        // it gives back is held for the whole run.
        std::function<bool(const fs::path& journal, std::optional<files::FileLock>& held)> make;
        std::optional<std::uint64_t> file_size_limit;  // the disk fills up at this size
        std::size_t creation_requests;
        Lines lines;
        RunEnd end;
    } cases[] = {
        {"the lock held by another program, no journal yet",
         [](const fs::path& journal, std::optional<files::FileLock>& held) {
             auto lock = files::FileLock::acquire(fs::path(journal).replace_extension(".lock"), 1s);
             if (lock) {
                 held = std::move(*lock);
             }
             return held.has_value();
         },
         std::nullopt, 0,
         {NOT_SENT + "otro programa lo tiene bloqueado: *", "Lote 1: esperando y descargando 0 resultados.",
          "Proceso finalizado: 0 canciones y 0 archivos descargados."},
         RunEnd::journal_unwritable},
        // The song's note goes first: a song sent before it would be paid and unknown.
        {"its first write fails: the disk is full",
         [](const fs::path&, std::optional<files::FileLock>&) { return test::FileSizeLimit::available(); },
         64, 0,
         {NOT_SENT + "*", "Lote 1: esperando y descargando 0 resultados.", "Proceso finalizado: *"},
         RunEnd::journal_unwritable},
        // Unusable from the start: the log says so before any song is paid for, and the
        // run goes on without it.
        {"a folder where the journal goes",
         [](const fs::path& journal, std::optional<files::FileLock>&) { return fs::create_directories(journal); },
         std::nullopt, 3,
         {"No se puede usar la lista de canciones pendientes (*", "Enviada: *", "Enviada: *",
          "Lote 2: enviando 1 canciones.", "Enviada: *", "Proceso finalizado: 3 canciones y 3 archivos descargados."},
         RunEnd::finished},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        const fs::path journal_file = folder.path() / "Morvesk" / "suno-journal.jsonl";
        fs::create_directories(journal_file.parent_path());
        std::optional<files::FileLock> held;
        if (!c.make(journal_file, held)) {
            continue;
        }
        sim::Options options;
        options.api_key = test::API_KEY;
        options.versions = 1;
        options.task_duration = 0ms;
        options.audio_seconds = 0.5;
        sim::Simulator simulator(options);
        test::Recorder recorder;
        StopFlag stop;
        RunSummary summary;
        {
            Journal journal(journal_file, recorder.log_sink());
            std::optional<test::FileSizeLimit> limit;
            if (c.file_size_limit) {
                limit.emplace(*c.file_size_limit);
            }
            Generator run(SunoClient(test::API_KEY, recorder.log_sink(), simulator.base_url(), test::fast_timings()),
                          folder.path() / "out", 3, 2, recorder.log_sink(), {}, stop, test::fast_timings(), &journal);
            summary = run.run();
        }

        EXPECT_EQ(simulator.creation_requests(), c.creation_requests);
        EXPECT_TRUE(said_in_order(recorder.lines, c.lines)) << testing::PrintToString(recorder.lines);
        EXPECT_EQ(summary.end, c.end);
        EXPECT_EQ(std::count_if(recorder.lines.begin(), recorder.lines.end(),
                                [](const std::string& line) { return line.starts_with(NOT_SENT); }),
                  c.creation_requests == 3 ? 0 : 1)
            << "said once";
    }
}

// Whatever became of a creation, the run that sent it settles its note: a recovery later
// says nothing of it.
TEST(JournalGate, EveryCreationNoteIsSettledByTheRunThatSentIt)
{
    const struct {
        const char* name;
        std::vector<sim::Fault> faults;
        double rate;
        int answers_lost;
        bool model_unknown = false;  // every creation refused with a status
    } cases[] = {
        {"every song made and saved", {}, 0.0, 0},
        {"the model refused", {}, 0.0, 0, true},
        {"refusals, lost answers and songs made", {sim::Fault::AnswerLostReset, sim::Fault::NotObject}, 0.5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        const fs::path journal_file = folder.path() / "Morvesk" / "suno-journal.jsonl";
        sim::Options options;
        options.api_key = test::API_KEY;
        options.versions = 1;
        options.task_duration = 0ms;
        options.audio_seconds = 0.5;
        options.faults = c.faults;
        options.fault_rate = c.rate;
        options.seed = 4100;
        if (c.model_unknown) {
            options.models = {"otro-modelo"};
        }
        sim::Simulator simulator(options);
        test::Recorder recorder;
        StopFlag stop;
        RunSummary summary;
        {
            Journal journal(journal_file, recorder.log_sink());
            Generator run(SunoClient(test::API_KEY, recorder.log_sink(), simulator.base_url(), test::fast_timings()),
                          folder.path() / "out", 3, 2, recorder.log_sink(), {}, stop, test::fast_timings(), &journal);
            summary = run.run();
        }
        EXPECT_EQ(summary.answers_lost, c.answers_lost) << testing::PrintToString(recorder.lines);
        EXPECT_GT(simulator.creation_requests(), 0u);

        JournalContents contents;
        read_journal_lines(test::read_file(journal_file), contents);
        EXPECT_TRUE(contents.creations.empty());
        Journal next(journal_file);
        const Result<std::vector<CreationNote>> lost = next.settle_lost_creations();
        ASSERT_TRUE(lost.ok()) << lost.error();
        EXPECT_TRUE(lost->empty());
    }
}

}  // namespace
}  // namespace morvesk
