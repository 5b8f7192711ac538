/*
 * Checks timed lyrics from the service's answer to the saved song, where the same lines must
 * appear in a .lrc file and in the mp3's SYLT frame. Most tests start a simulator, run the whole
 * generator against it, then read back the files, the logged lines and the requests the simulator
 * received. The last test calls fetch_timed_lines directly, to pin down which reason is logged and
 * when nothing is. The fixture holds the simulator, log recorder and timings; the simulator must
 * be started, and any deadline changed, before a run.
 */
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/synchronizedlyricsframe.h>

#include "engine/run/generator.h"
#include "engine/run/version_timed_lyrics.h"
#include "engine/storage/path_text.h"
#include "engine/text/clean_filename.h"
#include "engine_test_support.h"
#include "simulator/simulator.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace morvesk {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Start of the log line for a song left without timed lyrics; the file name, a colon and the
// reason follow. Tests use it both to pick such lines out and to build the expected ones.
constexpr const char* NO_LYRICS = "Sin letra sincronizada para ";

// The simulator's lyrics as sung, markers and blank lines left out.
Lines sung_lines(const std::string& title)
{
    // Five lines, in the order sung. The first test asserts that count on the .lrc before it
    // indexes this list.
    return {"Camino solo por la ciudad de neón,", "las luces cuentan lo que calla el corazón.",
            "Mañana es otra página, canción sin final,", title + ", no me dejes caer,",
            "vuelvo a empezar al amanecer."};
}

// Common form for a line read from either place, so .lrc and SYLT contents can be compared as
// whole vectors with the defaulted equality.
struct TimedText {
    std::string stamp;  // "mm:ss.xx"
    std::string text;
    bool operator==(const TimedText&) const = default;
};

// Cuts to hundredths rather than rounding, and lets minutes run past 59. For 65439 ms the parts
// are 1, 65 % 60 = 5 and 6543 % 100 = 43, giving "01:05.43".
std::string stamp_of(unsigned int ms)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u.%02u", ms / 60000, ms / 1000 % 60, ms / 10 % 100);
    return text;
}

// The SYLT frames of a saved file as TagLib reads them back: language, then each line.
struct SyltFrame {
    std::string language;
    // The stamps in lines mean something only when this is true, since sylt_frames reads each time
    // as milliseconds whatever format the frame declares.
    bool milliseconds = false;
    bool lyrics = false;
    std::vector<TimedText> lines;
};
std::vector<SyltFrame> sylt_frames(const fs::path& file)
{
    TagLib::MPEG::File mpeg(file.c_str());
    std::vector<SyltFrame> frames;
    // A file without a tag gives the same empty result as a tag without SYLT frames, so callers
    // need only look at the number of frames.
    if (!mpeg.hasID3v2Tag()) {
        return frames;
    }
    for (TagLib::ID3v2::Frame* frame : mpeg.ID3v2Tag()->frameList("SYLT")) {
        // The list holds base class pointers, and the cast gives null for a frame that TagLib did
        // not parse as synchronized lyrics. The frames belong to mpeg, so what the caller needs is
        // copied out before this function returns.
        const auto* sylt = dynamic_cast<TagLib::ID3v2::SynchronizedLyricsFrame*>(frame);
        if (sylt == nullptr) {
            continue;
        }
        const TagLib::ByteVector language = sylt->language();
        SyltFrame read{std::string(language.data(), language.size()),
                         sylt->timestampFormat() == TagLib::ID3v2::SynchronizedLyricsFrame::AbsoluteMilliseconds,
                         sylt->type() == TagLib::ID3v2::SynchronizedLyricsFrame::Lyrics,
                         {}};
        for (const auto& line : sylt->synchedText()) {
            // Passing true asks for UTF-8; the default is Latin-1, and accented words would then
            // differ from the .lrc text.
            read.lines.push_back({stamp_of(line.time), line.text.to8Bit(true)});
        }
        frames.push_back(std::move(read));
    }
    return frames;
}

// The timed lines of a .lrc file, after checking its header.
std::vector<TimedText> lrc_lines(const std::string& text, const std::string& title)
{
    // Expects a UTF-8 byte order mark, the title and the length, with CRLF line ends. The title
    // goes into a pattern, so its special characters are escaped first: "Luna (II)" becomes "Luna
    // \(II\)" and its brackets match literally.
    const std::regex header("\xEF\xBB\xBF\\[ti:" + std::regex_replace(title, std::regex(R"([\\^$.|?*+()\[\]{}])"), R"(\$&)") +
                            R"(\]\r\n\[length:\d\d:\d\d\]\r\n)");
    std::smatch found;
    EXPECT_TRUE(std::regex_search(text, found, header, std::regex_constants::match_continuous)) << text;
    std::vector<TimedText> lines;
    const std::regex line(R"(\[(\d\d:\d\d\.\d\d)\]([^\r\n]*)\r\n)");
    // When the header does not match, the whole text is kept, so the check at the end also shows
    // what was there.
    std::string rest = found.empty() ? text : found.suffix().str();
    // Each match must begin where the last one ended. The first malformed line therefore stops the
    // loop and stays in rest, where the final check reports it instead of skipping over it.
    for (std::smatch each; std::regex_search(rest, each, line, std::regex_constants::match_continuous);
         rest = each.suffix().str()) {
        lines.push_back({each[1], each[2]});
    }
    EXPECT_EQ(rest, "") << "not a timed line";
    return lines;
}

class VersionTimedLyricsTest : public testing::Test {
protected:
    // Replaces any earlier simulator, so answers must be scripted after this call, and the request
    // log starts afresh.
    void start_simulator(int versions, std::vector<sim::Fault> faults = {})
    {
        sim::Options options;
        options.api_key = test::API_KEY;
        options.versions = versions;
        options.task_duration = 0ms;
        options.audio_seconds = 0.5;
        // Read before the next statement moves the list away; in the other order the rate could
        // come from an emptied list and the faults would not happen.
        options.fault_rate = faults.empty() ? 0.0 : 1.0;
        options.faults = std::move(faults);
        // Far longer than the 300 ms lyrics deadline the stalling tests set, so it is the client
        // that gives up first.
        options.stall = 10s;
        simulator = std::make_unique<sim::Simulator>(options);
    }

    // Needs start_simulator first, because it dereferences the simulator. It hands over the
    // timings as they stand at the call, so a test changes them beforehand.
    RunSummary run(int songs, const fs::path& folder)
    {
        StopFlag stop;
        return Generator(SunoClient(test::API_KEY, log, simulator->base_url(), timings), folder, songs, songs, log, {},
                         stop, timings)
            .run();
    }

    // The generator picks the title, so tests learn it from the log. The first "Enviada: " line
    // wins, which suits runs of one song; with none logged the result is empty.
    std::string title() const
    {
        for (const std::string& line : recorder.lines) {
            if (line.starts_with("Enviada: ")) {
                return line.substr(9);
            }
        }
        return {};
    }

    Lines no_lyrics_lines() const
    {
        Lines lines;
        for (const std::string& line : recorder.lines) {
            if (line.starts_with(NO_LYRICS)) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    // Null until start_simulator is called.
    std::unique_ptr<sim::Simulator> simulator;
    test::TempDir output;
    // Declared before log, which is made from it: members are initialised in declaration order.
    // Tests that loop over cases empty this same object instead of replacing the sink.
    test::Recorder recorder;
    LogSink log = recorder.log_sink();
    Timings timings = test::fast_timings();
};

TEST_F(VersionTimedLyricsTest, EachVersionGetsItsLrcAndSyltFromOneRequest)
{
    start_simulator(2);
    ASSERT_TRUE(run(1, output.path()).all_saved());

    const std::string name = title();
    const std::string stem = clean_filename(name);
    // The words' times as the simulator gives them: the last line's depends on the title.
    const std::vector<std::string> stamps = {"00:01.00", "00:04.55", "00:08.50", "00:12.05"};
    for (int version = 1; version <= 2; ++version) {
        SCOPED_TRACE(version);
        const fs::path folder = output.path() / ("Version_" + std::to_string(version));
        const std::string file_stem = stem + "_" + std::to_string(version);
        const std::vector<TimedText> lrc =
            lrc_lines(test::read_file(folder / path_from_utf8(file_stem + ".lrc")), name);
        ASSERT_EQ(lrc.size(), 5u);
        // Only the first four stamps are fixed. The fifth has no expected value and is just
        // checked to be later than the fourth.
        for (std::size_t line = 0; line < lrc.size(); ++line) {
            EXPECT_EQ(lrc[line].text, sung_lines(name)[line]);
            if (line < stamps.size()) {
                EXPECT_EQ(lrc[line].stamp, stamps[line]);
            }
        }
        // Comparing text works as comparing time here because the stamps have fixed width with
        // leading zeros.
        EXPECT_GT(lrc[4].stamp, lrc[3].stamp);

        const std::vector<SyltFrame> frames = sylt_frames(folder / path_from_utf8(file_stem + ".mp3"));
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].language, "spa");
        EXPECT_TRUE(frames[0].milliseconds);
        EXPECT_TRUE(frames[0].lyrics);
        // Both sides are in hundredths, so milliseconds that the .lrc cannot hold do not count as
        // a difference.
        EXPECT_EQ(frames[0].lines, lrc);
    }
    std::vector<std::string> asked;
    for (const sim::Request& request : simulator->requests()) {
        if (request.target == "/api/v1/generate/get-timestamped-lyrics") {
            asked.push_back(request.body);
        }
    }
    ASSERT_EQ(asked.size(), 2u);
    // Different bodies show that each version asked for its own lyrics rather than the same ones
    // twice.
    EXPECT_NE(asked[0], asked[1]);
    EXPECT_TRUE(no_lyrics_lines().empty());
}

// The lyrics are a gift: whatever the service does with them, the song is saved as it
// would be without them.
TEST_F(VersionTimedLyricsTest, FailingLyricsCostNothing)
{
    const struct {
        const char* name;
        // A case fails the lyrics either through a simulator fault or through a scripted answer,
        // and leaves the other empty.
        std::vector<sim::Fault> faults;
        std::optional<sim::Canned> answer;
        std::string reason;  // of the one line; "*": any; empty: no line and a .lrc
    } cases[] = {
        {"no words", {sim::Fault::NoTimedWords}, {}, "el servicio no dio palabras con tiempo"},
        {"server error", {sim::Fault::LyricsServerError}, {}, "el servidor respondió 500"},
        {"a hang", {sim::Fault::StallLyrics}, {}, "*"},
        {"no such route", {}, sim::Canned{404, "text/html", "<html>Not Found</html>"}, "el servidor respondió 404"},
        {"not JSON", {}, sim::Canned{200, "application/json", "<html>ok</html>"}, "*"},
        {"an error in the body", {}, sim::Canned{200, "application/json", R"({"code":500,"msg":"busy"})"},
         "el servicio respondió con el código 500"},
        {"hostile timings", {},
         sim::Canned{200, "application/json",
                     R"({"code":200,"data":{"alignedWords":[{"word":"tarde\n","startS":1e308},)"
                     R"({"word":"nunca\n","startS":-5},{"word":"[Outro]","startS":"x"}]}})"},
         ""},
        {"snake_case times", {sim::Fault::SnakeCaseTimes}, {}, ""},
    };
    // Keeps the hanging case short: the request is abandoned after 300 ms instead of lasting the
    // 10 s stall.
    timings.timed_lyrics_deadline = 300ms;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_simulator(1, c.faults);
        if (c.answer) {
            simulator->script("lyrics", *c.answer);
        }
        // Without this, title() would return the song of an earlier case and the file checks would
        // look for the wrong name.
        recorder = {};
        const test::TempDir folder;
        const RunSummary summary = run(1, folder.path());
        simulator->stop();

        EXPECT_TRUE(summary.all_saved());
        const std::string file = clean_filename(title());  // the only version: no number
        const fs::path song = folder.path() / "Version_1" / path_from_utf8(file + ".mp3");
        EXPECT_TRUE(fs::is_regular_file(song));
        // The .lrc, the SYLT frame and the log line go together: either both lyrics forms exist
        // and nothing is logged, or neither exists and one line says why.
        const bool timed = c.reason.empty();
        EXPECT_EQ(fs::exists(folder.path() / "Version_1" / path_from_utf8(file + ".lrc")), timed);
        EXPECT_EQ(sylt_frames(song).size(), timed ? 1u : 0u);
        const std::string line = NO_LYRICS + file + ".mp3: " + c.reason;
        EXPECT_TRUE(test::lines_match(no_lyrics_lines(), timed ? Lines{} : Lines{line}));
    }
}

// An endpoint that ran out of time once is not asked again in the run: the other versions
// say so, and are saved without waiting for it.
TEST_F(VersionTimedLyricsTest, TimedOutEndpointIsNotAskedAgain)
{
    // Two songs of two versions make four files. One version makes the only request and logs its
    // timeout; the other three log that the endpoint already ran out of time.
    start_simulator(2, {sim::Fault::StallLyrics});
    timings.timed_lyrics_deadline = 300ms;
    const test::TempDir folder;

    const RunSummary summary = run(2, folder.path());
    simulator->stop();

    EXPECT_TRUE(summary.all_saved());
    EXPECT_EQ(summary.files, 4);
    std::size_t asked = 0;
    for (const sim::Request& request : simulator->requests()) {
        // The comparison adds 1 or 0, so this counts matching requests.
        asked += request.target == "/api/v1/generate/get-timestamped-lyrics";
    }
    EXPECT_EQ(asked, 1u);
    const Lines lines = no_lyrics_lines();
    ASSERT_EQ(lines.size(), 4u) << testing::PrintToString(lines);
    std::size_t again = 0;
    for (const std::string& line : lines) {
        again += line.ends_with(": el servicio ya agotó el tiempo de espera en esta ejecución");
    }
    EXPECT_EQ(again, 3u) << testing::PrintToString(lines);
}

// A plain instrumental says nothing; a song whose words went missing says why.
TEST_F(VersionTimedLyricsTest, OneLineUnlessAPlainInstrumental)
{
    // A successful answer with an empty word list, so the outcome depends on what the record says
    // about the song.
    const std::string no_words = R"({"code":200,"msg":"success","data":{"alignedWords":[]}})";
    const struct {
        const char* name;
        std::string clip_id;
        std::string lyrics;
        bool instrumental;
        std::string answer;  // empty: the server fails
        std::string reason;  // empty: no line
    } cases[] = {
        {"record says instrumental", "t-1", "la la la", true, no_words, ""},
        {"no lyrics in the record", "t-1", "", false, no_words, ""},
        {"no version id, no lyrics", "", "", false, no_words, ""},
        {"lyrics but no words", "t-1", "Camino", false, no_words, "el servicio no dio palabras con tiempo"},
        {"no lyrics, failing service", "t-1", "", false, "", "el servidor respondió 500"},
        {"only section markers", "t-1", "Camino", false,
         R"({"code":200,"data":{"alignedWords":[{"word":"[Verse]\n","startS":1},{"word":"[Chorus]","startS":2}]}})",
         "ninguna línea cantada cae dentro de la canción"},
        {"words past the song's end", "t-1", "Camino", false,
         R"({"code":200,"data":{"alignedWords":[{"word":"tarde","startS":200}]}})",
         "ninguna línea cantada cae dentro de la canción"},
        {"no version id", "", "Camino", false, no_words, "el servicio no dio el identificador de la versión"},
    };
    start_simulator(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = {};
        // Without a version id no request is expected, so no answer is scripted that nothing would
        // take.
        if (!c.clip_id.empty()) {
            simulator->script("lyrics", c.answer.empty() ? sim::Canned{500, "text/html", "<html>Error</html>"}
                                                         : sim::Canned{200, "application/json", c.answer});
        }
        // One simulator serves all the cases and its log keeps growing, so each case counts from
        // here.
        const std::size_t requests = simulator->requests().size();
        SunoClient client(test::API_KEY, log, simulator->base_url(), timings);
        VersionDetails details;
        details.lyrics = c.lyrics;
        details.instrumental = c.instrumental;
        // The song lasts 120'000 ms, so the word at 200 s in the table falls past its end and
        // leaves no line to keep.
        const std::vector<TimedLine> lines = fetch_timed_lines(client, "t", AudioVersion{"http://x/1.mp3", c.clip_id},
                                                               details, 120'000, "a_1.mp3", log);
        EXPECT_TRUE(lines.empty());
        EXPECT_EQ(recorder.lines, c.reason.empty() ? Lines{} : Lines{NO_LYRICS + std::string("a_1.mp3: ") + c.reason});
        // Exactly one request whenever there is a version id, even for an instrumental or after a
        // 500, so a retry would fail here.
        EXPECT_EQ(simulator->requests().size(), requests + (c.clip_id.empty() ? 0 : 1));
    }
}

}  // namespace
}  // namespace morvesk
