/*
 * Saves songs through save_song() against a simulated service and checks what reaches the disk:
 * the ID3 frames as TagLib reads them, the audio bytes behind the tag, and the lines logged. The
 * fixture's save() scripts the replies, runs one save and returns the song's path; frames_of()
 * turns that file into a map to compare. Other helpers assemble raw ID3 bytes for served tags that
 * are malformed or unusual. Tests that save in a loop share one output folder and recorder, so
 * they clear the lines before each save and remove Version_1 after it.
 */
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include "engine/run/song_save.h"
#include "engine/storage/file_layer.h"
#include "engine/storage/mpeg_length.h"
#include "engine/storage/output_naming.h"
#include "engine/storage/path_text.h"
#include "engine_test_support.h"
#include "support/saved_songs.h"
#include "simulator/simulator.h"
#include "simulator/tune.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace morvesk {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using test::lines_match;
using Lines = std::vector<std::string>;

const std::string TITLE = "Fuego Neón";
const std::string PROMPT = "Rap urbano, 95 BPM, sobre un amor perdido";
const std::string LYRICS = "[Verse]\nCamino solo por la ciudad,\n\n[Chorus]\nCanción sin final";
// The 8 signature bytes plus 13 letters make 21 bytes, so the picture frame of a full record reads
// back as "image/png 21".
const std::string PNG = std::string("\x89PNG\r\n\x1A\n", 8) + "small picture";
// Stands for a frame that must not be there, so that one table can list expected texts and
// expected absences alike.
constexpr const char* ABSENT = "<absent>";

// Frame id (or "TXXX:<description>") → text, as TagLib reads the file back.
std::map<std::string, std::string> frames_of(const fs::path& file)
{
    std::map<std::string, std::string> frames;
    TagLib::MPEG::File mpeg(file.c_str());
    // ID3v2Tag() can hand out a tag object even when the file holds none, so hasID3v2Tag() decides
    // whether there is anything to read.
    TagLib::ID3v2::Tag* tag = mpeg.hasID3v2Tag() ? mpeg.ID3v2Tag() : nullptr;
    if (tag == nullptr) {
        return frames;
    }
    // Kept in the same map as the frames; it cannot clash with them, since frame ids are four
    // capital letters or digits.
    frames["version"] = std::to_string(tag->header()->majorVersion());
    for (TagLib::ID3v2::Frame* frame : tag->frameList()) {
        std::string id(frame->frameID().data(), frame->frameID().size());
        // The field list of a TXXX frame starts with its description, so the text is taken from
        // the back. The description joins the id because a tag may hold many TXXX frames, which
        // would otherwise overwrite one another in the map.
        if (const auto* user = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame)) {
            id += ":" + user->description().to8Bit(true);
            frames[id] = user->fieldList().back().to8Bit(true);
        } else if (const auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame)) {
            frames[id] = picture->mimeType().to8Bit(true) + " " + std::to_string(picture->picture().size());
        } else {
            frames[id] = frame->toString().to8Bit(true);
        }
    }
    return frames;
}

// The service's timed words for the song, so that its tag and files are complete.
const std::string TIMED_WORDS = R"({"code":200,"data":{"alignedWords":[{"word":"Camino\n","startS":1}]}})";

// GoogleTest builds a new fixture for each test, so the simulator, the output folder, the timings
// and the recorded lines start afresh there, but not between the cases of a loop inside one test.
class SongTagsTest : public testing::Test {
protected:
    SongTagsTest() : tune(sim::TuneMaker(0.5).tune(3))
    {
        sim::Options options;
        options.api_key = test::API_KEY;
        // The simulator has to exist before the two addresses are put together, as both start with
        // its base address.
        simulator = std::make_unique<sim::Simulator>(options);
        audio_url = simulator->base_url() + "/audio/canned/1.mp3";
        image_url = simulator->base_url() + "/image/canned/1.png";
    }

    // The title differs from TITLE on purpose: a TIT2 frame equal to TITLE shows that the name
    // came from the request and not from the service's record.
    json full_version() const
    {
        return {{"id", "clip-1"},          {"audioUrl", audio_url},   {"title", "Otro título"},
                {"tags", "reggaeton, 95 BPM"}, {"prompt", LYRICS},    {"imageUrl", image_url},
                {"duration", 187.34},      {"modelName", "chirp-v4-5"}, {"createTime", "2025-06-07T10:00:00Z"}};
    }

    // Wraps one version in the envelope of a finished task. json::array() is spelled out so that
    // the single version stays a list of one.
    static json record_with(json version)
    {
        return {{"code", 200},
                {"data", {{"status", "SUCCESS"}, {"response", {{"sunoData", json::array({std::move(version)})}}}}}};
    }

    // Saves the song of `record` with the audio (and cover) served as given.
    fs::path save(const json& record, const std::string& audio, std::optional<sim::Canned> cover = {})
    {
        // The replies must be scripted before save_song() runs, since it fetches them during the
        // call. The audio is announced as audio/mpeg whatever its bytes are, which lets tests
        // serve content that contradicts its type.
        simulator->script("audio", {200, "audio/mpeg", audio});
        simulator->script("image", cover.value_or(sim::Canned{200, "image/png", PNG}));
        simulator->script("lyrics", {200, "application/json", TIMED_WORDS});
        SunoClient client(test::API_KEY, recorder.log_sink(), simulator->base_url(), timings);
        const LogSink log = recorder.log_sink();
        const StopFlag stop;
        const RunObserver::NetworkWait no_wait;
        const SaveResult result =
            save_song({client, nullptr, log, stop, timings, no_wait}, {"task-1", TITLE, PROMPT, output.path(), {}},
                      read_status_record(record));
        // EXPECT and not ASSERT, because an ASSERT can only be used in a function returning void.
        // After a failure here the path is still returned and the caller's own checks go on.
        EXPECT_EQ(result.saved_now(), 1);
        return version_folder(output.path(), 1) / path_from_utf8(version_file_name(TITLE, 1, 1));
    }

    std::string file_name() const { return version_file_name(TITLE, 1, 1); }

    std::string tune;
    std::unique_ptr<sim::Simulator> simulator;
    std::string audio_url;
    std::string image_url;
    // Read by save() when it is called, so a test can change a limit first, as the cover test does
    // with cover_max_bytes.
    Timings timings = test::fast_timings();
    test::TempDir output;
    test::Recorder recorder;
};

// Runs one save per shape of record. Frames taken from the request or the audio must be right
// whatever the service sent; those taken from its record must be cleaned, or absent when the
// member is missing, null or of another type.
TEST_F(SongTagsTest, FramesForEachShapeOfRecord)
{
    // One pass adds 28 bytes, so 37,450 passes give 1,048,600 bytes, just over 1 MiB. The tab and
    // the bell are to be dropped and the lone \xC3 is to become U+FFFD, three bytes for one: a
    // cleaned pass is 28 bytes again, and the text still far exceeds the cap checked at the end.
    std::string huge;
    while (huge.size() < (1u << 20)) {
        huge += "[Verse]\tLínea\x07 con ruido \xC3\n";
    }
    struct Case {
        const char* name;
        std::function<json(json)> shape;  // from the full version object to the record
        std::map<std::string, std::string> frames;
        // Whether a line about the missing cover is expected ahead of the "Guardada" line.
        bool cover_line;
    };
    // Leaves audioUrl alone, as without it there would be no song to save and no tag to look at.
    const auto wrong_types = [](json v) {
        v["id"] = 42;
        v["tags"] = 7;
        v["prompt"] = json::object();
        v["imageUrl"] = true;
        v["duration"] = "180";
        v["modelName"] = json::array({"x"});
        v["createTime"] = "ayer";
        return record_with(v);
    };
    // TDRC is not in this list: the loop below wants a date in every case, even when the record
    // gives no usable creation time.
    const std::map<std::string, std::string> service_frames_absent{
        {"TCON", ABSENT},  {"USLT", ABSENT}, {"APIC", ABSENT},
        {"TXXX:MORVESK_CLIP_ID", ABSENT}, {"TXXX:MORVESK_MODEL", ABSENT}};
    // A case names just the frames it is about; those common to all are checked in the loop. The
    // creation times agree on purpose: 1749290400 seconds is 2025-06-07 10:00 UTC, the same moment
    // as the text in full_version(), and the milliseconds form adds 123 ms to it, so all give the
    // same day.
    const Case cases[] = {
        {"full data",
         [](json v) { return record_with(v); },
         {{"TCON", "reggaeton, 95 BPM"},
          {"USLT", LYRICS},
          {"APIC", "image/png " + std::to_string(PNG.size())},
          {"TDRC", "2025-06-07"},
          {"TXXX:MORVESK_CLIP_ID", "clip-1"},
          {"TXXX:MORVESK_MODEL", "chirp-v4-5"}},
         false},
        {"members missing",
         [](json v) { return record_with({{"audioUrl", v["audioUrl"]}}); },
         service_frames_absent, true},
        {"members null",
         [](json v) {
             // The value is a reference into v, so the members are set to null in place and their
             // keys stay, unlike in the case before, where the keys are gone.
             for (auto& [key, value] : v.items()) {
                 if (key != "audioUrl") value = nullptr;
             }
             return record_with(v);
         },
         service_frames_absent, true},
        {"members of other types", wrong_types, service_frames_absent, true},
        {"top-level address only",
         [](json v) { return json{{"code", 200}, {"audioUrl", v["audioUrl"]}, {"data", {{"status", "SUCCESS"}}}}; },
         service_frames_absent, true},
        {"control characters and broken UTF-8",
         [](json v) {
             // \x01 and \x1b are dropped, while \xFF, which can never occur in UTF-8, becomes
             // U+FFFD.
             v["tags"] = "reggae\x01ton\x1b\xFF";
             // A line break goes too in a one-line field such as this, giving "chirpv4"; the
             // lyrics keep theirs.
             v["modelName"] = "chirp\nv4";
             return record_with(v);
         },
         {{"TCON", "reggaeton\xEF\xBF\xBD"}, {"TXXX:MORVESK_MODEL", "chirpv4"}}, false},
        // Read as an ID3v1 genre number unless written otherwise.
        {"style of digits", [](json v) { v["tags"] = "95"; return record_with(v); }, {{"TCON", "95\u200B"}}, false},
        {"style RX", [](json v) { v["tags"] = "RX"; return record_with(v); }, {{"TCON", "RX\u200B"}}, false},
        {"creation time in seconds",
         [](json v) { v["createTime"] = 1749290400; return record_with(v); }, {{"TDRC", "2025-06-07"}}, false},
        {"creation time in milliseconds",
         [](json v) { v["createTime"] = 1749290400123.0; return record_with(v); }, {{"TDRC", "2025-06-07"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.lines.clear();
        const fs::path file = save(c.shape(full_version()), tune);
        const std::string bytes = test::read_file(file);
        EXPECT_EQ(test::after_tag(bytes), tune) << "the audio after the tag is not the served audio";
        // Not const, because operator[] adds an empty text for an id that is missing. Presence
        // therefore has to be asked with contains() before the id is first indexed, as is done for
        // TDRC and for the frames of the case.
        auto frames = frames_of(file);
        EXPECT_EQ(frames["version"], "3");
        EXPECT_EQ(frames["TIT2"], TITLE);
        EXPECT_EQ(frames["TPE1"], "Suno");
        // The folder is the album; the length is the audio's own, not the service's 187.34 s.
        EXPECT_EQ(frames["TALB"], utf8_from_path(output.path().filename()));
        EXPECT_EQ(frames["TLEN"], std::to_string(*measured_length_ms_of(tune)));
        EXPECT_EQ(frames["TRCK"], "1/1");
        EXPECT_EQ(frames["COMM"], PROMPT);
        EXPECT_EQ(frames["TXXX:MORVESK_TASK_ID"], "task-1");
        EXPECT_TRUE(frames.contains("TDRC")) << "no year";
        // Looked up in the raw bytes, since TagLib's decoded text no longer shows the encoding. A
        // frame header takes 10 bytes (id 4, size 4, flags 2), so the byte at +10 is the encoding,
        // where 1 means UTF-16 with a byte-order mark. Cases without a genre skip this.
        if (const std::size_t genre = bytes.find("TCON"); genre != std::string::npos) {
            EXPECT_EQ(bytes.at(genre + 10), '\x01') << "the genre is not in UTF-16 like the other frames";
        }
        for (const auto& [id, text] : c.frames) {
            EXPECT_EQ(frames.contains(id) ? frames[id] : ABSENT, text) << id;
        }
        Lines expected{"Guardada: " + file_name()};
        if (c.cover_line) {
            expected.insert(expected.begin(), "Sin portada para " + file_name() + ": el servicio no dio ninguna");
        }
        EXPECT_TRUE(lines_match(recorder.lines, expected));
        // The next case is saved under the same name, so a file left here could be mistaken for
        // its result.
        fs::remove_all(output.path() / "Version_1");
    }

    // Overlong lyrics must be cut, not dropped: more than 61,440 and at most 65,536 bytes remain,
    // and the start shows the cleaning described for the text above.
    json version = full_version();
    version["prompt"] = huge;
    const auto frames = frames_of(save(record_with(version), tune));
    EXPECT_LE(frames.at("USLT").size(), 64u * 1024);
    EXPECT_GT(frames.at("USLT").size(), 60u * 1024);
    EXPECT_TRUE(frames.at("USLT").starts_with("[Verse]Línea con ruido \xEF\xBF\xBD\n"));
}

TEST_F(SongTagsTest, AFileThatIsNotMpegIsSavedUntagged)
{
    // Audio, but WAVE rather than MPEG.
    const std::string wave = std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(64, '\0');
    const fs::path file = save(record_with(full_version()), wave);
    // The bytes decide, not the audio/mpeg type they were served with. The file must come out
    // identical, and the failed tagging costs a line but not the song.
    EXPECT_EQ(test::read_file(file), wave);
    EXPECT_TRUE(lines_match(recorder.lines, {"No se pudieron escribir las etiquetas de " + file_name() +
                                                 ": no es audio MPEG",
                                             "Guardada: " + file_name()}));
}

TEST_F(SongTagsTest, CoversThatAreNoImageOrNeverEndLeaveNoPicture)
{
    // With the cap at 1 MiB, the cover padded with 2 MiB of zeros is too large although it begins
    // like a PNG, and the endless one has to be given up instead of awaited.
    timings.cover_max_bytes = 1 << 20;
    // The first cover is an error page sent with status 200 as image/png, so neither the status
    // nor the type is enough to accept a picture.
    const sim::Canned covers[] = {
        {200, "image/png", "<html><body>Access denied</body></html>"},
        {200, "image/png", PNG + std::string(2 << 20, '\0')},
        {200, "image/png", PNG, {}, sim::Canned::Flow::Endless},
        {404, "text/html", "<html>Not Found</html>"},
    };
    for (const sim::Canned& cover : covers) {
        recorder.lines.clear();
        const fs::path file = save(record_with(full_version()), tune, cover);
        const auto frames = frames_of(file);
        EXPECT_FALSE(frames.contains("APIC"));
        EXPECT_EQ(frames.at("TIT2"), TITLE);
        EXPECT_EQ(test::after_tag(test::read_file(file)), tune);
        // The reason differs from cover to cover, so a * takes its place.
        EXPECT_TRUE(lines_match(recorder.lines, {"Sin portada para " + file_name() + ": *", "Guardada: " + file_name()}));
        fs::remove_all(output.path() / "Version_1");
    }
}

// Frames that the save does not set itself survive from a small, plain served tag, while those it
// does set, such as the old title, are replaced.
TEST_F(SongTagsTest, TheFilesOwnTagKeepsItsOtherFrames)
{
    TagLib::ID3v2::Tag own;
    auto composer = std::make_unique<TagLib::ID3v2::TextIdentificationFrame>(TagLib::ByteVector("TCOM"));
    composer->setText("Compositora");
    // The tag takes ownership of the frame and deletes it, hence release().
    own.addFrame(composer.release());
    own.setTitle("Viejo");
    const TagLib::ByteVector head = own.render(TagLib::ID3v2::v4);
    // Built with an explicit size, because a rendered tag contains NUL bytes.
    const std::string served = std::string(head.data(), head.size()) + tune;

    const auto frames = frames_of(save(record_with(full_version()), served));
    EXPECT_EQ(frames.at("TCOM"), "Compositora");
    EXPECT_EQ(frames.at("TPE1"), "Suno");
    EXPECT_EQ(frames.at("TIT2"), TITLE);
    EXPECT_EQ(test::after_tag(test::read_file(output.path() / "Version_1" / path_from_utf8(file_name()))), tune);
}

// Writes a size in four bytes, filled from the last one backwards. Syncsafe bytes carry 7 bits
// each, so 300 becomes 00 00 02 2C (2 * 128 + 44) instead of the plain 00 00 01 2C (256 + 44).
// Higher bits are lost without notice: a syncsafe value must stay below 2^28.
std::string big_endian(std::size_t value, bool syncsafe)
{
    std::string bytes(4, '\0');
    for (int i = 3; i >= 0; --i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(syncsafe ? value & 0x7F : value & 0xFF);
        value >>= syncsafe ? 7 : 8;
    }
    return bytes;
}

// An ID3v2.3 frame; `format` is its second flag byte (0x80: compressed).
std::string frame(const std::string& id, const std::string& body, unsigned char format = 0)
{
    // In ID3v2.3 a frame's size is a plain number, unlike the tag's, and counts the body without
    // the 10 header bytes.
    return id + big_endian(body.size(), false) + '\0' + static_cast<char>(format) + body;
}

std::string tag_of(const std::string& frames, unsigned char major = 3)
{
    // The two zero bytes are the revision and the flags. The size leaves out this 10-byte header,
    // so tag_of("") is 10 bytes long and declares 0.
    return "ID3" + std::string(1, static_cast<char>(major)) + std::string(2, '\0') + big_endian(frames.size(), true) +
           frames;
}

// Chapters each holding the next, `levels` deep.
std::string nested_chapters(int levels)
{
    // The length is given because the text starts with a NUL, the encoding byte for Latin-1, at
    // which a plain literal would end.
    std::string inner = frame("TIT2", std::string("\0deep", 5));
    for (int level = 0; level < levels; ++level) {
        // Built from the inside out. A chapter's body is its id ended by a NUL, 16 bytes of times
        // and offsets, then the frames it holds. 2000 levels come to about 65 kB, so that tag
        // stands out by its depth and not by its size.
        inner = frame("CHAP", "ch" + std::to_string(level) + '\0' + std::string(16, '\0') + inner);
    }
    return inner;
}

// Served tags the tagging library must never read: ours replaces them whole, and their
// frames are gone.
TEST_F(SongTagsTest, AServedTagThatIsNotSmallAndPlainIsReplacedUnread)
{
    // A plain frame that would be kept if the tag around it were read, as the test above shows;
    // its absence afterwards proves that the whole served tag was dropped.
    const std::string artist = frame("TCOM", std::string("\0Artista", 8));
    std::string tiny_frames;
    for (int i = 0; i < 300; ++i) {
        tiny_frames += frame("TXXX", std::string("\0d") + std::to_string(i) + '\0' + "v");
    }
    // Some headers lie about their contents: the compressed frame announces 2^30 bytes in a body
    // of 70, and the one running past the tag claims 1000 bytes but has one. Bit 0x80 in byte 5 of
    // a tag marks it as unsynchronised. ID3v2.2 has three-letter ids and three-byte sizes, hence
    // the 9 for a NUL, "Artista" and a NUL. In the last case both tags are plain, and it is their
    // number that rules them out.
    const struct {
        const char* name;
        std::string served_tags;
    } cases[] = {
        {"compressed frame", tag_of(artist + frame("TXXX", big_endian(1u << 30, false) + "x\x9C" + std::string(64, 'A'), 0x80))},
        {"encrypted frame", tag_of(artist + frame("PRIV", std::string(1, '\x01') + "secret", 0x40))},
        {"tag past the plain size", tag_of(artist + frame("PRIV", "owner" + std::string(1, '\0') + std::string(1100 * 1024, 'x')))},
        {"many tiny frames", tag_of(artist + tiny_frames)},
        {"chapters nested deep", tag_of(artist + nested_chapters(2000))},
        {"unsynchronised", [&] { std::string tag = tag_of(artist); tag[5] = '\x80'; return tag; }()},
        {"frame running past the tag", tag_of(artist + "TIT2" + big_endian(1000, false) + std::string(2, '\0') + "x")},
        {"ID3v2.2", tag_of("TCM" + std::string("\0\0\x09\0Artista\0", 12), 2)},
        {"two tags in a row", tag_of(artist) + tag_of(frame("TIT2", std::string("\0Viejo", 6)))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.lines.clear();

        const fs::path file = save(record_with(full_version()), c.served_tags + tune);

        const auto frames = frames_of(file);
        EXPECT_EQ(frames.at("TIT2"), TITLE);
        EXPECT_FALSE(frames.contains("TCOM"));
        EXPECT_EQ(test::after_tag(test::read_file(file)), tune);
        // Replacing the served tag is no failure, so nothing is logged about it.
        EXPECT_TRUE(lines_match(recorder.lines, {"Guardada: " + file_name()}));
        fs::remove_all(output.path() / "Version_1");
    }
}

// A tag that claims more bytes than the file, or tags without end, leave no audio to tag.
TEST_F(SongTagsTest, ServedTagsThatHideTheAudioLeaveTheSongAsServed)
{
    std::string endless;
    for (int i = 0; i < 40; ++i) {
        endless += tag_of("");
    }
    // The first case keeps the 6 bytes before the size and then claims 200,000,000 bytes, which
    // still fits in 28 bits. The second puts 40 empty tags, 400 bytes in all, before the audio.
    const std::string cases[] = {tag_of("") .substr(0, 6) + big_endian(200'000'000, true) + tune, endless + tune};
    for (const std::string& served : cases) {
        recorder.lines.clear();
        const fs::path file = save(record_with(full_version()), served);
        EXPECT_EQ(test::read_file(file), served);
        EXPECT_TRUE(lines_match(recorder.lines, {"No se pudieron escribir las etiquetas de " + file_name() +
                                                     ": no es audio MPEG",
                                                 "Guardada: " + file_name()}));
        fs::remove_all(output.path() / "Version_1");
    }
}

// A program killed while tagging leaves both its part file and the one written aside.
// Where a file opened again by its name reads as nothing (a FUSE mount with cached
// attributes, some network shares), the song is still tagged: the part file is read only
// through the handle held. Here its name goes away as soon as it is given.
TEST_F(SongTagsTest, ThePartFileIsReadThroughItsHandleNotItsName)
{
    // Matches "<name>.mp3.part" alone: the stem must itself end in .mp3, so the part files of
    // other kinds and the ".part.new" written aside keep their names.
    files::after_naming = [](const fs::path& named) {
        if (named.extension() == ".part" && named.stem().extension() == ".mp3") {
            fs::path away = named;
            away += ".away";
            fs::rename(named, away);
        }
    };
    const fs::path file = save(record_with(full_version()), tune);
    // The hook is global and would go on renaming the part files of later tests.
    files::after_naming = nullptr;

    EXPECT_EQ(frames_of(file).at("TIT2"), TITLE);
    EXPECT_EQ(frames_of(file).at("TXXX:MORVESK_TASK_ID"), "task-1");
    EXPECT_EQ(frames_of(file).at("TLEN"), std::to_string(*measured_length_ms_of(tune))) << "measured from the audio";
    EXPECT_EQ(test::after_tag(test::read_file(file)), tune);
    EXPECT_TRUE(lines_match(recorder.lines, {"Guardada: " + file_name()}));
}

TEST_F(SongTagsTest, PartFilesLeftByAKilledProgramAreTakenOver)
{
    const fs::path folder = version_folder(output.path(), 1);
    fs::create_directories(folder);
    // Both names that a save uses on its way are occupied beforehand, and none of the old content
    // may reach the finished song.
    for (const char* left : {".part", ".part.new"}) {
        test::write_file(folder / path_from_utf8(file_name() + left), "half a song");
    }

    const fs::path file = save(record_with(full_version()), tune);

    EXPECT_EQ(frames_of(file).at("TIT2"), TITLE);
    EXPECT_EQ(test::after_tag(test::read_file(file)), tune);
    EXPECT_TRUE(lines_match(recorder.lines, {"Guardada: " + file_name()}));
    // Only the song and its timed lyrics may remain, so neither of the planted files is left over.
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_TRUE(entry.path() == file || entry.path() == fs::path(file).replace_extension(".lrc"))
            << entry.path() << " left behind";
    }
}

// 90 characters of 4 bytes: 360 bytes, past the 255 a name may hold.
TEST_F(SongTagsTest, ATitleTooLongForTheFileSystemIsSavedUnderAShorterName)
{
    std::string title;
    for (int character = 0; character < 90; ++character) {
        title += "\xF0\x9D\x84\x9E";  // U+1D11E, the G clef
    }
    // Repeats the steps of save(), which is bound to TITLE.
    simulator->script("audio", {200, "audio/mpeg", tune});
    simulator->script("image", {200, "image/png", PNG});
    simulator->script("lyrics", {200, "application/json", TIMED_WORDS});
    SunoClient client(test::API_KEY, recorder.log_sink(), simulator->base_url(), timings);
    const LogSink log = recorder.log_sink();
    const StopFlag stop;
    const RunObserver::NetworkWait no_wait;

    const SaveResult result = save_song({client, nullptr, log, stop, timings, no_wait},
                                        {"task-1", title, PROMPT, output.path(), {}},
                                        read_status_record(record_with(full_version())));

    EXPECT_EQ(result.saved_now(), 1);
    const std::string name = version_file_name(title, 1, 1);
    // Without the four characters of ".mp3" the name must be a beginning of the title. The cut
    // concerns the name alone: TIT2 still holds the whole title.
    EXPECT_TRUE(title.starts_with(name.substr(0, name.size() - 4)));
    EXPECT_EQ(frames_of(output.path() / "Version_1" / path_from_utf8(name)).at("TIT2"), title);
    EXPECT_TRUE(lines_match(recorder.lines, {"Guardada: " + name}));
}

TEST_F(SongTagsTest, ACatalogueThatCannotBeWrittenCostsOneLine)
{
    // A folder in the catalogue's place makes opening it for writing fail, even for a user whom
    // file permissions would not stop.
    fs::create_directories(output.path() / "catalogo.csv");
    const fs::path file = save(record_with(full_version()), tune);
    EXPECT_EQ(test::after_tag(test::read_file(file)), tune);
    EXPECT_TRUE(lines_match(recorder.lines, {"No se pudo anotar " + file_name() + " en catalogo.csv: *",
                                             "Guardada: " + file_name()}));
}

TEST_F(SongTagsTest, ADiskFullWhileTheTagGrowsStillSavesTheSong)
{
    if (!test::FileSizeLimit::available()) {
        GTEST_SKIP() << "no file size cap on this platform";
    }
    fs::path file;
    {
        // Leaves room for the audio but not for the audio with its tag. The inner block ends the
        // limit's life before the checks begin.
        const test::FileSizeLimit limit(tune.size() + 100);
        file = save(record_with(full_version()), tune);
    }
    EXPECT_EQ(test::read_file(file), tune);
    EXPECT_TRUE(lines_match(recorder.lines, {"No se pudieron escribir las etiquetas de " + file_name() + ": *",
                                             "Guardada: " + file_name()}));
    // The copy that could not be finished must not stay in the folder.
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        EXPECT_TRUE(entry.path() == file || entry.path() == fs::path(file).replace_extension(".lrc"))
            << entry.path() << " left behind";
    }
}

}  // namespace
}  // namespace morvesk
