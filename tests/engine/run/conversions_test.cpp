#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/wavfile.h>

#include "engine/run/generator.h"
#include "engine/run/recovery.h"
#include "engine/storage/journal.h"
#include "engine/storage/path_text.h"
#include "engine_test_support.h"
#include "simulator/simulator.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/saved_songs.h"
#include "support/temp_dir.h"

namespace morvesk {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* WAV_ROUTE = "/api/v1/wav/generate";
constexpr const char* STEMS_ROUTE = "/api/v1/vocal-removal/generate";

std::string title_of(const fs::path& file)
{
    if (file.extension() == ".wav") {
        TagLib::RIFF::WAV::File wav(file.c_str());
        return wav.hasID3v2Tag() ? wav.ID3v2Tag()->title().to8Bit(true) : std::string();
    }
    TagLib::MPEG::File mp3(file.c_str());
    return mp3.hasID3v2Tag() ? mp3.ID3v2Tag()->title().to8Bit(true) : std::string();
}

std::vector<fs::path> files_ending(const fs::path& folder, const std::string& ending)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && utf8_from_path(entry.path().filename()).ends_with(ending)) {
            found.push_back(entry.path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

int count_lines(const std::vector<std::string>& lines, const std::string& start)
{
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(start); }));
}

class ConversionsTest : public testing::Test {
protected:
    void start_simulator(std::vector<std::size_t> failed = {}, std::vector<std::size_t> endless = {},
                         int polls = 1, int versions = 2)
    {
        sim::Options options;
        options.api_key = test::API_KEY;
        options.versions = versions;
        options.task_duration = 0ms;
        options.audio_seconds = 0.5;
        options.conversion_polls = polls;
        options.failed_conversions = std::move(failed);
        options.endless_conversions = std::move(endless);
        simulator = std::make_unique<sim::Simulator>(options);
    }

    RunSummary run(int songs, ConversionChoice choice, Timings timings = test::fast_timings())
    {
        Journal journal(journal_file());
        Generator generator(SunoClient(test::API_KEY, log, simulator->base_url(), timings), output.path(), songs, 2,
                            observer(), stop, timings, &journal, choice);
        return generator.run();
    }

    // What the next start does with the journal: a recovery of the songs it holds.
    RecoveryResult recover(Journal& journal)
    {
        SunoClient client(test::API_KEY, log, simulator->base_url(), test::fast_timings(), &stop);
        return recover_earlier_songs({client, &journal, log, stop, test::fast_timings(), {}}, WhenNonePending::say_so);
    }

    RunObserver observer()
    {
        return {.log = log, .progress = recorder.progress_sink(), .network_wait = {}, .time_left = {}, .summary = {}};
    }

    fs::path journal_file() const { return home.path() / "journal.jsonl"; }
    std::size_t pending_songs() { return Journal(journal_file()).count_free(); }

    std::unique_ptr<sim::Simulator> simulator;
    test::TempDir output;
    test::TempDir home;
    test::Recorder recorder;
    LogSink log = recorder.log_sink();
    StopFlag stop;
};

// Without the options nothing is asked; with both, each version gets its WAV and its two
// stems once, under its own name, with the served bytes, tagged like the version and
// catalogued, while the playlist keeps listing the songs alone.
TEST_F(ConversionsTest, EachChosenConversionIsSavedOnceTaggedAndCatalogued)
{
    for (const bool wanted : {false, true}) {
        SCOPED_TRACE(wanted ? "both" : "none");
        start_simulator();
        recorder = {};
        fs::remove_all(output.path());
        fs::create_directories(output.path());

        const RunSummary summary = run(2, {wanted, wanted});

        EXPECT_TRUE(summary.all_saved());
        EXPECT_EQ(pending_songs(), 0u) << "every song settled";
        if (!wanted) {
            EXPECT_EQ(simulator->conversion_requests(), 0u);
            EXPECT_EQ(count_lines(recorder.lines, "Conversiones:"), 0);
            EXPECT_TRUE(files_ending(output.path(), ".wav").empty());
            continue;
        }
        EXPECT_EQ(simulator->conversion_requests(WAV_ROUTE), 4u);
        EXPECT_EQ(simulator->conversion_requests(STEMS_ROUTE), 4u);
        const std::vector<fs::path> mp3s = files_ending(output.path(), "_1.mp3");
        ASSERT_EQ(mp3s.size(), 2u);
        std::set<std::string> served;
        for (const sim::Request& request : simulator->requests()) {
            if (request.target.starts_with("/files/")) {
                EXPECT_TRUE(served.insert(request.target).second) << "fetched once: " << request.target;
            }
        }
        EXPECT_EQ(served.size(), 12u);
        for (const fs::path& version : files_ending(output.path(), ".mp3")) {
            const std::string name = utf8_from_path(version.filename());
            if (name.ends_with(" (voz).mp3") || name.ends_with(" (instrumental).mp3")) {
                continue;
            }
            SCOPED_TRACE(name);
            const std::string stem = utf8_from_path(version.stem());
            const std::string title = title_of(version);
            ASSERT_FALSE(title.empty());
            const fs::path wav = version.parent_path() / path_from_utf8(stem + ".wav");
            const fs::path voice = version.parent_path() / path_from_utf8(stem + " (voz).mp3");
            const fs::path instrumental = version.parent_path() / path_from_utf8(stem + " (instrumental).mp3");
            ASSERT_TRUE(fs::exists(wav) && fs::exists(voice) && fs::exists(instrumental));
            EXPECT_EQ(title_of(wav), title);
            EXPECT_EQ(title_of(voice), title + " (voz)");
            EXPECT_EQ(title_of(instrumental), title + " (instrumental)");
            // The served bytes, with the tag added: WAV audio intact after its header.
            const std::string saved_wav = test::read_file(wav);
            bool wav_matched = false;
            bool voice_matched = false;
            for (const std::string& path : served) {
                const auto bytes = simulator->file_bytes(path);
                ASSERT_TRUE(bytes);
                if (path.ends_with(".wav") && saved_wav.compare(12, bytes->size() - 12, *bytes, 12) == 0) {
                    wav_matched = true;
                }
                if (path.ends_with("vocal.mp3") && test::after_tag(test::read_file(voice)) == test::after_tag(*bytes)) {
                    voice_matched = true;
                }
            }
            EXPECT_TRUE(wav_matched);
            EXPECT_TRUE(voice_matched);
        }
        const std::multiset<std::string> catalogued = test::catalogued_files(output.path());
        EXPECT_EQ(catalogued.size(), 16u) << "4 versions, 4 WAVs and 8 stems";
        for (const std::string& listed : test::playlist_files(output.path())) {
            EXPECT_TRUE(listed.ends_with(".mp3") && listed.find(" (voz)") == std::string::npos &&
                        listed.find(" (instrumental)") == std::string::npos)
                << listed;
        }
        EXPECT_EQ(test::playlist_files(output.path()).size(), 4u);
        EXPECT_NE(std::find(recorder.lines.begin(), recorder.lines.end(), "Conversiones: 8 guardada(s) y 0 fallida(s)."),
                  recorder.lines.end());
    }
}

// A failed or unfinished conversion costs the songs nothing: they are saved as without the
// option, each failure has its line with the service's reason, the end says the counts,
// and the unfinished one stays pending for a recovery.
TEST_F(ConversionsTest, AFailedConversionCostsNothingElse)
{
    start_simulator({0, 1}, {2});
    Timings timings = test::fast_timings();
    // The bound of the never-ending one; the others, a few exchanges each, must end well
    // within it even on a slow, loaded machine.
    timings.deadline = 5s;

    const RunSummary summary = run(1, {true, true}, timings);

    EXPECT_TRUE(summary.all_saved());
    EXPECT_EQ(summary.end, RunEnd::finished);
    EXPECT_EQ(summary.files, 2);
    EXPECT_EQ(count_lines(recorder.lines, "No se pudo obtener el WAV de "), 1) << testing::PrintToString(recorder.lines);
    EXPECT_EQ(count_lines(recorder.lines, "No se pudo separar la voz de "), 1);
    EXPECT_EQ(count_lines(recorder.lines, "No se pudo obtener el WAV de ") +
                  count_lines(recorder.lines, "No se pudo separar la voz de "),
              2);
    const auto failure = std::find_if(recorder.lines.begin(), recorder.lines.end(), [](const std::string& line) {
        return line.starts_with("No se pudo obtener el WAV de ");
    });
    ASSERT_NE(failure, recorder.lines.end());
    EXPECT_TRUE(failure->ends_with(": wav conversion failed")) << *failure;
    EXPECT_NE(std::find(recorder.lines.begin(), recorder.lines.end(),
                        "Conversiones: 1 guardada(s) y 2 fallida(s); 1 siguen en curso y quedan pendientes para la "
                        "próxima recuperación."),
              recorder.lines.end())
        << testing::PrintToString(recorder.lines);
    EXPECT_EQ(files_ending(output.path(), ".mp3").size(), 4u) << "2 versions and the stems of one";
    EXPECT_EQ(pending_songs(), 1u) << "the song waits for its last conversion";
}

// A conversion made and paid for whose file finds the disk full is not given up: the
// service keeps it, so it stays pending and a recovery with room fetches it, unasked again.
TEST_F(ConversionsTest, AConversionTheDiskHadNoRoomForIsLeftForARecovery)
{
    if (!test::FileSizeLimit::available()) {
        GTEST_SKIP() << "no cap on file sizes here";
    }
    sim::Options options;
    options.api_key = test::API_KEY;
    options.versions = 1;
    options.task_duration = 0ms;
    options.audio_seconds = 0.1;  // an MP3 smaller than the served WAV
    simulator = std::make_unique<sim::Simulator>(options);
    {
        const test::FileSizeLimit full(6000);
        run(1, {true, false});
    }
    EXPECT_EQ(count_lines(recorder.lines, "No se pudo obtener el WAV de "), 1) << testing::PrintToString(recorder.lines);
    ASSERT_EQ(files_ending(output.path(), ".mp3").size(), 1u) << testing::PrintToString(recorder.lines);
    EXPECT_TRUE(files_ending(output.path(), ".wav").empty());
    EXPECT_EQ(pending_songs(), 1u);
    recorder = {};

    Journal journal(journal_file());
    const RecoveryResult recovered = recover(journal);

    EXPECT_TRUE(recovered.settled) << testing::PrintToString(recorder.lines);
    EXPECT_EQ(simulator->conversion_requests(), 1u) << "nothing asked again";
    EXPECT_EQ(files_ending(output.path(), ".wav").size(), 1u) << testing::PrintToString(recorder.lines);
    EXPECT_EQ(journal.count_free(), 0u);
}

// A service out of reach when a conversion is due is waited for, not counted against it:
// the request goes out once the service is back, and the song is noted done once its
// versions and conversions are all saved.
TEST_F(ConversionsTest, AnOutageIsWaitedOutAndTheSongStillEndsDone)
{
    start_simulator({}, {}, 1, 1);
    std::thread back;
    LogSink vanishing = [&](const std::string& line) {
        recorder.log_sink()(line);
        if (line.starts_with("Guardada: ") && !back.joinable()) {
            simulator->vanish();
            back = std::thread([&] {
                std::this_thread::sleep_for(300ms);
                simulator->come_back();
            });
        }
    };
    log = vanishing;

    const RunSummary summary = run(1, {true, false});
    back.join();

    EXPECT_TRUE(summary.all_saved()) << testing::PrintToString(recorder.lines);
    EXPECT_EQ(files_ending(output.path(), ".wav").size(), 1u) << testing::PrintToString(recorder.lines);
    EXPECT_EQ(simulator->conversion_requests(WAV_ROUTE), 1u);
    EXPECT_EQ(count_lines(recorder.lines, "No se pudo obtener el WAV de "), 0);
    EXPECT_EQ(pending_songs(), 0u);
}

// A gateway or a service that says it is busy answers the request before it goes any
// further: waited out like an outage, never spent as one of its attempts, and asked again
// until it is accepted.
TEST_F(ConversionsTest, BusyAnswersAreWaitedOutNotSpent)
{
    start_simulator({}, {}, 1, 1);
    const std::string page = "<html><body><h1>503 Service Unavailable</h1></body></html>";
    simulator->script("wav", {503, "text/html", page});
    simulator->script("wav", {502, "text/html", page});
    simulator->script("wav", {200, "application/json", R"({"code":430,"msg":"too frequent"})"});
    simulator->script("wav", {200, "application/json", R"({"code":455,"msg":"maintenance"})"});
    simulator->script("wav", {503, "application/json", R"({"code":503,"msg":"busy"})"});

    const RunSummary summary = run(1, {true, false});

    EXPECT_TRUE(summary.all_saved()) << testing::PrintToString(recorder.lines);
    EXPECT_EQ(files_ending(output.path(), ".wav").size(), 1u) << testing::PrintToString(recorder.lines);
    EXPECT_EQ(simulator->conversion_requests(WAV_ROUTE), 6u) << "five busy answers, then the one accepted";
    EXPECT_EQ(count_lines(recorder.lines, "No se pudo obtener el WAV de "), 0);
    EXPECT_EQ(pending_songs(), 0u);
}

// An answer lost once the request went out whole may hide a conversion made and paid for:
// said once and never asked again, and the song is saved all the same.
TEST_F(ConversionsTest, ALostAnswerIsSaidAndNeverAskedAgain)
{
    const std::string page = "<html><body><h1>504 Gateway Time-out</h1></body></html>";
    const struct {
        const char* name;
        sim::Canned answer;
    } cases[] = {
        {"gateway time-out", {504, "text/html", page}},
        {"success that is not JSON", {200, "text/html", page}},
        {"success without its task", {200, "application/json", R"({"data":{}})"}},
        {"endless success", {200, "application/json", R"({"data":{"taskId":"w",)", {}, sim::Canned::Flow::Endless}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.lines.clear();
        start_simulator({}, {}, 1, 1);
        simulator->script("wav", c.answer);
        simulator->script("wav", {200, "application/json", R"({"code":200,"data":{"taskId":"again"}})"});
        Timings timings = test::fast_timings();
        timings.answer_max_bytes = 64 * 1024;
        test::TempDir folder;
        test::TempDir state;
        const fs::path journal_path = state.path() / "journal.jsonl";
        RunSummary summary;
        {
            Journal journal(journal_path);
            Generator generator(SunoClient(test::API_KEY, log, simulator->base_url(), timings), folder.path(), 1, 1,
                                observer(), stop, timings, &journal, {true, false});
            summary = generator.run();
        }

        EXPECT_TRUE(summary.all_saved()) << testing::PrintToString(recorder.lines);
        EXPECT_EQ(simulator->conversion_requests(WAV_ROUTE), 1u) << testing::PrintToString(recorder.lines);
        EXPECT_EQ(count_lines(recorder.lines, "No se pudo obtener el WAV de "), 1);
        EXPECT_EQ(files_ending(folder.path(), ".wav").size(), 0u);
        EXPECT_EQ(Journal(journal_path).count_free(), 0u) << "settled: a recovery does not ask for it either";
    }
}

// A conversion still under way when a run ends (as when the program is killed) is taken
// up by the next recovery: saved once, never asked for again. One whose answer never came
// is said and not asked again either.
TEST_F(ConversionsTest, RecoveryFinishesWhatARunLeftWithoutAskingAgain)
{
    start_simulator({}, {}, 40);
    Timings timings = test::fast_timings();
    timings.deadline = 100ms;
    run(1, {true, false}, timings);
    ASSERT_EQ(simulator->conversion_requests(), 2u);
    ASSERT_TRUE(files_ending(output.path(), ".wav").empty());
    // As a program killed between noting a conversion and hearing its answer leaves it.
    {
        const std::vector<std::string> lines = [&] {
            std::vector<std::string> found;
            const std::string text = test::read_file(journal_file());
            for (std::size_t at = 0; at < text.size();) {
                const std::size_t end = text.find('\n', at);
                found.push_back(text.substr(at, end - at));
                at = end + 1;
            }
            return found;
        }();
        const auto asked = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("\"conversion_asked\"") != std::string::npos;
        });
        ASSERT_NE(asked, lines.end());
        std::string stems = *asked;
        stems.replace(stems.find("\"wav\""), 5, "\"stems\"");
        test::write_file(journal_file(), test::read_file(journal_file()) + stems + "\n");
    }
    recorder = {};

    Journal journal(journal_file());
    const RecoveryResult recovered = recover(journal);

    EXPECT_TRUE(recovered.settled) << testing::PrintToString(recorder.lines);
    EXPECT_EQ(simulator->conversion_requests(), 2u) << "nothing asked again";
    EXPECT_EQ(files_ending(output.path(), ".wav").size(), 2u);
    EXPECT_EQ(count_lines(recorder.lines, "No se pudo separar la voz de "), 1) << testing::PrintToString(recorder.lines);
    EXPECT_EQ(journal.count_free(), 0u);
}

// A run killed once the voice was published but before the instrumental leaves the
// conversion pending: the recovery saves the instrumental and takes the voice as saved,
// so each file is there once, under its name, listed once in the catalogue.
TEST_F(ConversionsTest, AKillBetweenTheStemsSavesEachOnceOnRecovery)
{
    const struct {
        const char* name;
        bool voice_row_written;
    } cases[] = {
        {"killed after the voice's row", true},
        {"killed before the voice's row", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_simulator({}, {}, 40, 1);
        recorder = {};
        fs::remove_all(output.path());
        fs::create_directories(output.path());
        fs::remove(journal_file());
        Timings timings = test::fast_timings();
        timings.deadline = 100ms;
        run(1, {false, true}, timings);
        ASSERT_EQ(simulator->conversion_requests(), 1u);
        // The journal as the run left it, the conversion under way; then a recovery saves both.
        const std::string left = test::read_file(journal_file());
        {
            Journal journal(journal_file());
            recover(journal);
        }
        ASSERT_EQ(files_ending(output.path(), " (instrumental).mp3").size(), 1u) << testing::PrintToString(recorder.lines);
        const fs::path voice = files_ending(output.path(), " (voz).mp3").at(0);
        const std::string voice_bytes = test::read_file(voice);

        // What a kill after the voice was published leaves: the instrumental neither saved
        // nor listed, the journal as before the recovery.
        fs::remove(files_ending(output.path(), " (instrumental).mp3").at(0));
        const auto without = [](const std::string& text, const std::vector<std::string>& marks) {
            std::string kept;
            for (std::size_t at = 0; at < text.size();) {
                const std::size_t end = text.find('\n', at);
                const std::string line = text.substr(at, end - at);
                if (std::none_of(marks.begin(), marks.end(),
                                 [&](const std::string& mark) { return line.find(mark) != std::string::npos; })) {
                    kept += line + "\n";
                }
                at = end == std::string::npos ? text.size() : end + 1;
            }
            return kept;
        };
        const fs::path catalogue = output.path() / "catalogo.csv";
        std::vector<std::string> unlisted = {" (instrumental).mp3"};
        if (!c.voice_row_written) {
            unlisted.push_back(" (voz).mp3");
        }
        test::write_file(catalogue, without(test::read_file(catalogue), unlisted));
        test::write_file(journal_file(), left);
        ASSERT_EQ(pending_songs(), 1u) << test::read_file(journal_file());
        recorder = {};

        Journal journal(journal_file());
        const RecoveryResult recovered = recover(journal);

        EXPECT_TRUE(recovered.settled) << testing::PrintToString(recorder.lines);
        EXPECT_EQ(simulator->conversion_requests(), 1u) << "nothing asked again";
        EXPECT_EQ(files_ending(output.path(), " (voz).mp3"), std::vector<fs::path>{voice});
        EXPECT_EQ(test::read_file(voice), voice_bytes);
        EXPECT_TRUE(files_ending(output.path(), " (2).mp3").empty()) << testing::PrintToString(recorder.lines);
        const std::vector<fs::path> instrumental = files_ending(output.path(), " (instrumental).mp3");
        ASSERT_EQ(instrumental.size(), 1u);
        EXPECT_TRUE(title_of(instrumental[0]).ends_with(" (instrumental)")) << title_of(instrumental[0]);
        const std::string rows = test::read_file(catalogue);
        for (const fs::path& file : {voice, instrumental[0]}) {
            const std::string name = utf8_from_path(file.filename());
            std::size_t listed = 0;
            for (std::size_t at = rows.find(name); at != std::string::npos; at = rows.find(name, at + 1)) {
                ++listed;
            }
            EXPECT_EQ(listed, 1u) << name << "\n" << rows;
        }
        EXPECT_EQ(journal.count_free(), 0u);
    }
}

// A status query answered with a refused key ends the conversions at once, as it ends the
// songs, instead of polling until the bound; the paid one stays pending, and a recovery
// with the key accepted again fetches it without asking for it again.
TEST_F(ConversionsTest, ARefusedKeyOnAStatusQueryStopsTheConversions)
{
    const struct {
        const char* name;
        sim::Canned answer;
    } cases[] = {
        {"HTTP 401", {401, "application/json", R"({"code":401,"msg":"Unauthorized"})"}},
        {"body code 403", {200, "application/json", R"({"code":403,"msg":"Forbidden"})"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_simulator({}, {}, 1, 2);
        recorder = {};
        fs::remove_all(output.path());
        fs::create_directories(output.path());
        fs::remove(journal_file());
        simulator->script("wav-status", c.answer);
        Timings timings = test::fast_timings();
        timings.deadline = 60s;

        const auto started = std::chrono::steady_clock::now();
        const RunSummary summary = run(1, {true, false}, timings);

        EXPECT_LT(std::chrono::steady_clock::now() - started, timings.deadline) << "it waited for the bound";
        EXPECT_TRUE(summary.all_saved()) << testing::PrintToString(recorder.lines);
        EXPECT_EQ(count_lines(recorder.lines, "No se piden más conversiones: el servicio no las acepta"), 1)
            << testing::PrintToString(recorder.lines);
        EXPECT_LE(simulator->conversion_requests(WAV_ROUTE), 2u);
        EXPECT_EQ(count_lines(recorder.lines, "No se pudo obtener el WAV de "), 0) << "paid, so not given up";
        EXPECT_TRUE(files_ending(output.path(), ".wav").empty());
        EXPECT_EQ(pending_songs(), 1u);
        const std::size_t asked = simulator->conversion_requests(WAV_ROUTE);
        recorder = {};

        Journal journal(journal_file());
        recover(journal);

        EXPECT_EQ(simulator->conversion_requests(WAV_ROUTE), asked) << "nothing asked again";
        EXPECT_EQ(files_ending(output.path(), ".wav").size(), asked) << testing::PrintToString(recorder.lines);
        EXPECT_EQ(journal.count_free(), 0u);
    }
}

// A conversion record naming a file outside its version folder (a journal gone wrong) saves
// nothing anywhere and is said.
TEST_F(ConversionsTest, ARecordNamingAFileOutsideItsVersionFolderSavesNothing)
{
    start_simulator({}, {}, 40);
    Timings timings = test::fast_timings();
    timings.deadline = 100ms;
    run(1, {true, false}, timings);
    ASSERT_EQ(simulator->conversion_requests(), 2u);
    std::string text = test::read_file(journal_file());
    for (std::size_t at; (at = text.find("\"Version_")) != std::string::npos;) {
        // The version folder's separator: '/' here, an escaped '\\' in a Windows journal.
        text.replace(at + 1, text.find_first_of("/\\", at) - at - 1, "..");
    }
    test::write_file(journal_file(), text);
    const fs::path outside = output.path().parent_path();
    recorder = {};

    Journal journal(journal_file());
    recover(journal);

    for (const auto& entry : fs::directory_iterator(outside)) {
        EXPECT_NE(entry.path().extension(), ".wav") << entry.path();
    }
    EXPECT_TRUE(files_ending(output.path(), ".wav").empty());
    EXPECT_EQ(count_lines(recorder.lines, "No se pudo obtener el WAV de "), 2) << testing::PrintToString(recorder.lines);
    EXPECT_EQ(simulator->conversion_requests(), 2u);
}

}  // namespace
}  // namespace morvesk
