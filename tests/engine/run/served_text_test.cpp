// Status answers with text a strict JSON reader refuses, as common writers produce it:
// the song is still saved, with U+FFFD for the broken text.
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include "engine/run/generator.h"
#include "engine/storage/mpeg_length.h"
#include "engine_test_support.h"
#include "simulator/simulator.h"
#include "simulator/tune.h"
#include "support/temp_dir.h"

namespace morvesk {
namespace {

namespace fs = std::filesystem;

// Frame id → text of the only song saved under `folder`; "files" → how many files.
std::map<std::string, std::string> saved_frames(const fs::path& folder)
{
    // Frames of all files in the folder go into one map, and a repeated id keeps the last text
    // read. The callers therefore check that "files" is "1" before they trust the rest. The count
    // takes in every entry, tagged or not, so a leftover beside the song would show as well.
    std::map<std::string, std::string> frames;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        ++files;
        TagLib::MPEG::File mpeg(entry.path().c_str());
        if (mpeg.hasID3v2Tag()) {
            for (TagLib::ID3v2::Frame* frame : mpeg.ID3v2Tag()->frameList()) {
                // The id is built from pointer and size, since a ByteVector is not read as a
                // terminated string here; to8Bit(true) gives UTF-8, the form in which the expected
                // texts are written.
                frames[std::string(frame->frameID().data(), frame->frameID().size())] = frame->toString().to8Bit(true);
            }
        }
    }
    frames["files"] = std::to_string(files);
    return frames;
}

TEST(ServedText, TextAStrictReaderRefusesStillSavesTheSong)
{
    // U+FFFD in UTF-8.
    const std::string replacement = "\xEF\xBF\xBD";
    const struct {
        const char* name;
        std::string members;  // inside the version's object, after its "audioUrl"
        std::string style;    // TCON as read back
        std::string lyrics;   // USLT as read back
        bool length;          // whether the service gave a length (the frames' is written)
    } cases[] = {
        {"lone high surrogate", R"("tags":"pop","prompt":"Te quiero \ud83d","duration":2)", "pop",
         "Te quiero " + replacement, true},
        {"lone low surrogate, upper-case escape", R"("tags":"pop \uDC00 rock","prompt":"x")",
         "pop " + replacement + " rock", "x", false},
        {"high surrogate before another escape", R"("tags":"a\ud83d\n","prompt":"\ud83d\ud83d\ude00")", "a" + replacement,
         replacement + "\xF0\x9F\x98\x80", false},
        {"raw bytes that are no UTF-8", "\"tags\":\"pop \xFF rock\",\"prompt\":\"cut \xC3\",\"title\":\"\xED\xA0\x80\"",
         "pop " + replacement + " rock", "cut " + replacement, false},
        {"NaN duration", R"("tags":"pop","duration":NaN)", "pop", "", false},
        {"infinite duration and time", R"("tags":"pop","duration":Infinity,"createTime":-Infinity)", "pop", "", false},
        {"NaN in an array", R"("tags":"pop","extra":[NaN, Infinity ,-Infinity])", "pop", "", false},
    };
    // Half a second of audio, while the first case claims a duration of 2, so a length copied from
    // the service would not match.
    const std::string tune = sim::TuneMaker(0.5).tune(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Options options;
        options.api_key = test::API_KEY;
        sim::Simulator simulator(options);
        const std::string audio_url = simulator.base_url() + "/audio/canned/1.mp3";
        simulator.script("create", {200, "application/json", R"({"code":200,"data":{"taskId":"task-7"}})"});
        // Joined by hand because a JSON library would refuse or repair the broken members before
        // they were sent. They follow the address after a comma, inside the same version object.
        simulator.script("status", {200, "application/json",
                                    R"({"code":200,"data":{"status":"SUCCESS","response":{"sunoData":[{"audioUrl":")" +
                                        audio_url + "\"," + c.members + "}]}}}"});
        simulator.script("audio", {200, "audio/mpeg", tune});
        test::TempDir output;
        test::Recorder recorder;
        StopFlag stop;
        const Timings timings = test::fast_timings();

        // One song in a batch of one, without a journal. The run's own summary is dropped; the
        // saved file and the last line said are what count.
        Generator(SunoClient(test::API_KEY, recorder.log_sink(), simulator.base_url(), timings), output.path(), 1, 1,
                  recorder.log_sink(), recorder.progress_sink(), stop, timings)
            .run();

        const auto frames = saved_frames(output.path() / "Version_1");
        EXPECT_EQ(frames.at("files"), "1");
        // A frame that was not written reads as empty text, so cases without a "prompt" expect ""
        // for the lyrics.
        EXPECT_EQ(frames.count("TCON") ? frames.at("TCON") : "", c.style);
        EXPECT_EQ(frames.count("USLT") ? frames.at("USLT") : "", c.lyrics);
        // Whatever the service said, the length is the one the audio's frames give.
        EXPECT_EQ(frames.count("TLEN") ? frames.at("TLEN") : "", std::to_string(*measured_length_ms_of(tune)))
            << (c.length ? "with" : "without") << " a length from the service";
        // The broken text must not cost the song its place in the totals either.
        EXPECT_EQ(recorder.lines.back(), "Proceso finalizado: 1 canciones y 1 archivos descargados.");
    }
}

// What players show: the artist, the folder as album, and the length the audio really has
// (the service's figure is 130 s for a tune of under two).
TEST(ServedText, PlayersSeeTheArtistTheFolderAsAlbumAndTheMeasuredLength)
{
    const struct {
        const char* name;
        std::string members;
        std::string artist;
    } cases[] = {
        {"no artist from the service", R"("title":"x","duration":130)", "Suno"},
        {"the service's artist", R"("artist":"Ana Rey","duration":130)", "Ana Rey"},
    };
    // Long enough to tell the lengths apart: about 1500 ms of audio against the 130000 ms the
    // service claims.
    const std::string tune = sim::TuneMaker(1.5).tune(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Options options;
        options.api_key = test::API_KEY;
        sim::Simulator simulator(options);
        const std::string audio_url = simulator.base_url() + "/audio/canned/1.mp3";
        simulator.script("create", {200, "application/json", R"({"code":200,"data":{"taskId":"task-7"}})"});
        simulator.script("status", {200, "application/json",
                                    R"({"code":200,"data":{"status":"SUCCESS","response":{"sunoData":[{"audioUrl":")" +
                                        audio_url + "\"," + c.members + "}]}}}"});
        simulator.script("audio", {200, "audio/mpeg", tune});
        test::TempDir home;
        // Not made beforehand, so the run has to create it. Its last component, spaces included,
        // is the text expected as the album.
        const fs::path output = home.path() / "Canciones de verano";
        test::Recorder recorder;
        StopFlag stop;
        const Timings timings = test::fast_timings();
        Generator(SunoClient(test::API_KEY, recorder.log_sink(), simulator.base_url(), timings), output, 1, 1,
                  recorder.log_sink(), recorder.progress_sink(), stop, timings)
            .run();

        const auto frames = saved_frames(output / "Version_1");
        // Stops here unless there is exactly one file, since the code below opens the first entry
        // of the folder and takes the frames to be that song's.
        ASSERT_EQ(frames.at("files"), "1");
        EXPECT_EQ(frames.at("TPE1"), c.artist);
        EXPECT_EQ(frames.at("TALB"), "Canciones de verano");
        // Read back by TagLib's own reckoning of the audio, not ours.
        const fs::path saved = fs::directory_iterator(output / "Version_1")->path();
        TagLib::MPEG::File mpeg(saved.c_str());
        // audioProperties() gives a null pointer when TagLib could not read any, and the next line
        // goes through it.
        ASSERT_TRUE(mpeg.audioProperties());
        const long long taglib_ms = mpeg.audioProperties()->lengthInMilliseconds();
        // A wide window around 1.5 s, which first shows that TagLib's figure is sound before the
        // frame is compared with it.
        EXPECT_GT(taglib_ms, 1000);
        EXPECT_LT(taglib_ms, 2500);
        // TLEN holds milliseconds as text. The two reckonings may differ a little, so 60 ms are
        // allowed, far less than the gap to the service's figure.
        EXPECT_NEAR(std::stoll(frames.at("TLEN")), taglib_ms, 60);
    }
}

}  // namespace
}  // namespace morvesk
