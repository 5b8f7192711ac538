/*
 * Checks what a download leaves on disk, what it logs and which error it returns, for good
 * answers, broken transfers, unsuitable content, exceeded bounds and failed writes. Most tests
 * walk a table of cases, starting a new simulator for each, fetching one address into the
 * fixture's temporary folder and comparing the recorded log lines with the expected ones. The
 * folder and the recorder are shared by the cases of a test, so each loop clears what the previous
 * case could have left. A successful download must publish the complete body, and a failed one
 * must leave the folder empty.
 */
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/service/suno_client.h"
#include "engine/storage/path_text.h"
#include "engine_test_support.h"
#include "simulator/simulator.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace morvesk {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using test::lines_match;
using Flow = sim::Canned::Flow;

const std::string FAILED = "Error descargando Fuego Neón.mp3: ";

std::string path_of(const std::string& url)
{
    return url.substr(url.find("/audio/"));
}

// Without a fault the simulator's own fault settings stay untouched. With one, it is the only
// fault listed, so no other kind can turn up in its place.
sim::Options with_fault(std::optional<sim::Fault> fault)
{
    sim::Options options;
    options.api_key = test::API_KEY;
    if (fault) {
        options.fault_rate = 1.0;
        options.faults = {*fault};
        options.stall = 3s;  // three times the download time-out: cut, never waited out
    }
    return options;
}

class DownloadTest : public testing::Test {
protected:
    // One second without data is short enough to test quickly and well below the 3 s stall set in
    // with_fault. The figure also appears in the expected time-out message, so the two change
    // together.
    static Timings timings()
    {
        Timings timings = test::fast_timings();
        timings.download_timeout = 1s;
        return timings;
    }

    // The base address plays no part in these tests, because download() is given a complete
    // address each time. The default argument names DownloadTest::timings() in full since the
    // parameter, also called timings, already hides the function at that point.
    SunoClient client(Timings timings = DownloadTest::timings())
    {
        // Creation and status would carry the key; a download must not.
        return SunoClient(test::API_KEY, recorder.log_sink(), "http://127.0.0.1:9", timings);
    }

    // Directory iteration has no set order, so the result is fit for comparison only while at most
    // one file is expected, as in the size and duration test.
    std::vector<std::string> remaining_files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            names.push_back(file_name_text(entry.path()));
        }
        return names;
    }

    // Must stay above destination, whose initializer calls folder.path(); members are initialized
    // in the order they are declared.
    test::TempDir folder;
    std::filesystem::path destination = folder.path() / u8"Fuego Neón.mp3";
    test::Recorder recorder;
};

TEST_F(DownloadTest, SavesTheWholeBodyWithoutTheProgramsHeaders)
{
    const struct {
        const char* name;
        std::optional<sim::Fault> fault;
    } cases[] = {{"direct", std::nullopt}, {"redirected to another host", sim::Fault::RedirectOtherHost}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case saved under this name. Left in place, the file would make the name
        // taken and the next download would go to a numbered one.
        std::filesystem::remove(destination);
        sim::Simulator simulator(with_fault(c.fault));
        const std::string url = simulator.add_blob(300'000);

        EXPECT_TRUE(client().download(url, destination));

        EXPECT_EQ(test::read_file(destination), simulator.audio_bytes(path_of(url)).value());
        // The += on a path appends plain text with no separator, so the name looked for is "Fuego
        // Neón.mp3.part".
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(destination) += ".part"));
        EXPECT_TRUE(recorder.lines.empty());
        const std::vector<sim::Request> requests = simulator.requests();
        ASSERT_EQ(requests.size(), c.fault ? 2u : 1u);
        EXPECT_EQ(requests.back().host, c.fault ? "127.0.0.2" : "127.0.0.1");
        for (const sim::Request& request : requests) {
            EXPECT_FALSE(request.headers.contains("authorization"));
            EXPECT_FALSE(request.headers.contains("content-type"));
        }
    }
}

// A song's .lrc, WAV and stems share its stem: a stem any of them holds is taken for an
// MP3, or the song's own stems would go to " (voz) (2)" beside another song's.
TEST_F(DownloadTest, AStemHeldByAWavOrLrcIsTaken)
{
    sim::Simulator simulator(with_fault(std::nullopt));
    const std::string url = simulator.add_blob(1000);
    const struct {
        const char* ending;
        bool folder;  // a folder at the name instead of a file
    } cases[] = {{".wav", false}, {".lrc", false}, {" (voz).mp3", false}, {" (instrumental).mp3", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ending);
        // Clears the held name and the "(2)" file of the previous case together, so that exactly
        // one name is in the way each time.
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directories(folder.path());
        // The ending is joined to the bare stem, giving for instance "Fuego Neón.wav" or "Fuego
        // Neón (voz).mp3". Going through UTF-8 text and back keeps the accented letter intact
        // where paths are not stored as UTF-8.
        const std::filesystem::path held =
            destination.parent_path() / path_from_utf8(utf8_from_path(destination.stem()) + c.ending);
        if (c.folder) {
            std::filesystem::create_directory(held);
        } else {
            test::write_file(held, "earlier");
        }

        const auto saved = client().download(url, destination);

        ASSERT_TRUE(saved);
        // The returned path, not the requested one, tells the caller where the song went. The
        // plain MP3 name was free here and must still be unused, since only a sibling file or
        // folder held the stem.
        EXPECT_EQ(file_name_text(*saved), "Fuego Neón (2).mp3");
        EXPECT_FALSE(std::filesystem::exists(destination));
    }
}

TEST_F(DownloadTest, FailedTransfersLeaveNoFile)
{
    const std::string unsupported = FAILED + "dirección no admitida (solo http y https)";
    std::string closed_address;
    {
        // Starting a simulator and letting it go yields an address with a valid port on which
        // nobody listens any more, for the refused connection case.
        sim::Simulator gone(with_fault(std::nullopt));
        closed_address = gone.base_url() + "/audio/x/1.mp3";
    }
    using Kind = http::FailureKind;
    // Empty lines mean that the client must log nothing: a 404 is told only through the returned
    // kind, refused. The other cases log one line each, and the kind separates a time-out and an
    // unreachable server from the remaining failures.
    const struct {
        const char* name;
        std::optional<sim::Fault> fault;
        std::optional<sim::Canned> answer;
        std::string url;  // empty: a blob of the simulator
        std::vector<std::string> lines;
        Kind kind;
    } cases[] = {
        {"404", std::nullopt, sim::Canned{404, "text/html", "<html>Not Found</html>"}, "", {}, Kind::refused},
        {"reset in the middle of the body", sim::Fault::ResetMidBody, std::nullopt, "",
         {FAILED + "la conexión se cerró antes de recibir la respuesta completa"}, Kind::other},
        {"body stalls past the time-out", sim::Fault::StallBody, std::nullopt, "",
         {FAILED + "tiempo de espera agotado: sin datos durante 1 s"}, Kind::timed_out},
        {"nobody listening", std::nullopt, std::nullopt, closed_address,
         {FAILED + "no se pudo conectar con el servidor (conexión rechazada o servidor inaccesible)"}, Kind::offline},
        {"ftp scheme", std::nullopt, std::nullopt, "ftp://127.0.0.1/song.mp3", {unsupported}, Kind::other},
        {"file scheme", std::nullopt, std::nullopt, "file:///etc/hostname", {unsupported}, Kind::other},
        {"not an address", std::nullopt, std::nullopt, "::not an address::", {FAILED + "dirección mal formada"},
         Kind::other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.lines.clear();
        sim::Simulator simulator(with_fault(c.fault));
        if (c.answer) {
            simulator.script("audio", *c.answer);
        }
        const std::string url = c.url.empty() ? simulator.add_blob(1'000'000) : c.url;

        const auto saved = client().download(url, destination);

        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().kind, c.kind);
        // The disk flag is kept for failures to write the file, as the last test checks; trouble
        // with the network or the address must not set it.
        EXPECT_FALSE(saved.error().disk);
        EXPECT_TRUE(lines_match(recorder.lines, c.lines));
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "neither the file nor its part file stays";
        simulator.stop();
    }
}

// Only a 200 whose first bytes are audio is a whole file; anything else would publish a
// song that is not there and never fetch it again.
TEST_F(DownloadTest, AnswersThatAreNoWholeAudioFileFail)
{
    // The s suffix keeps the zero bytes, giving a string of 14 bytes. Built from a plain literal
    // it would stop at the first zero and hold only 4.
    const std::string mp3 = "ID3\x04\x00\x00\x00\x00\x00\x00\xff\xfb\x90\x64"s;
    const std::string no_audio = FAILED + "la respuesta no empieza como un archivo de audio";
    const auto no_whole_file = [](int status) {
        return FAILED + "la respuesta HTTP " + std::to_string(status) + " no trae el archivo completo";
    };
    // Some cases pin the order of the checks. An empty 204 is reported for its status and an empty
    // text/html answer as a web page, so emptiness is looked at after both. Types such as
    // text/plain or application/problem+json have no message of their own and fail on their first
    // bytes. An octet stream or a missing type passes when the bytes are audio. In the ISO media
    // body the literal is split after \x20 because the f of "ftyp" would otherwise be read as
    // another hex digit.
    const struct {
        const char* name;
        sim::Canned answer;
        bool saved;
        std::vector<std::string> lines;
    } cases[] = {
        {"web page", {200, "text/html", "<html><body>Bienvenido</body></html>"}, false,
         {FAILED + "la respuesta es una página web, no audio"}},
        {"web page, other spelling", {200, "Text/HTML ; charset=UTF-8", "<html></html>"}, false,
         {FAILED + "la respuesta es una página web, no audio"}},
        {"empty web page", {200, "text/html", ""}, false, {FAILED + "la respuesta es una página web, no audio"}},
        {"JSON", {200, "application/json; charset=utf-8", R"({"code":404,"msg":"expired"})"}, false,
         {FAILED + "la respuesta es JSON, no audio"}},
        {"encoded without being asked", {200, "audio/mpeg", mp3, {{"Content-Encoding", "gzip"}}}, false,
         {FAILED + "la respuesta llega codificada (Content-Encoding) sin haberlo pedido"}},
        {"empty", {200, "audio/mpeg", ""}, false, {FAILED + "la respuesta llegó vacía"}},
        {"no content", {204, "audio/mpeg", ""}, false, {no_whole_file(204)}},
        {"a piece of the file", {206, "audio/mpeg", mp3}, false, {no_whole_file(206)}},
        {"not modified", {304, "audio/mpeg", ""}, false, {no_whole_file(304)}},
        {"multiple choices with a body", {300, "audio/mpeg", mp3}, false, {no_whole_file(300)}},
        {"other success", {203, "audio/mpeg", mp3}, false, {no_whole_file(203)}},
        {"plain text", {200, "text/plain", "Service temporarily unavailable"}, false, {no_audio}},
        {"XML", {200, "application/xml", "<?xml version=\"1.0\"?><Error><Code>AccessDenied</Code></Error>"}, false,
         {no_audio}},
        {"problem JSON", {200, "application/problem+json", R"({"title":"expired","status":403})"}, false,
         {no_audio}},
        {"web page sent as octet stream", {200, "application/octet-stream", "<!DOCTYPE html><html></html>"}, false,
         {no_audio}},
        {"too short to be audio", {200, "audio/mpeg", "ID"}, false, {no_audio}},
        {"MP3", {200, "audio/mpeg", mp3}, true, {}},
        {"MP3 frame without a tag", {200, "audio/mpeg", "\xff\xfb\x90\x64"s + std::string(400, '\x55')}, true, {}},
        {"WAVE", {200, "audio/wav", "RIFF\x24\x08\x00\x00WAVEfmt "s}, true, {}},
        {"FLAC", {200, "audio/flac", "fLaC\x00\x00\x00\x22"s}, true, {}},
        {"Ogg", {200, "audio/ogg", "OggS\x00\x02"s}, true, {}},
        {"ISO media", {200, "audio/mp4", "\x00\x00\x00\x20" "ftypM4A \x00\x00\x00\x00"s}, true, {}},
        {"octet stream", {200, "application/octet-stream", mp3}, true, {}},
        {"no content type", {200, "", mp3}, true, {}},
        {"identity encoding", {200, "audio/mpeg", mp3, {{"Content-Encoding", "identity"}}}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.lines.clear();
        std::filesystem::remove(destination);
        sim::Simulator simulator(with_fault(std::nullopt));
        simulator.script("audio", c.answer);

        EXPECT_EQ(client().download(simulator.base_url() + "/audio/x/1.mp3", destination).ok(), c.saved);

        EXPECT_TRUE(lines_match(recorder.lines, c.lines));
        if (c.saved) {
            // The saved file must equal the body byte for byte, zero bytes included; recognising
            // the first bytes must not consume or alter them.
            EXPECT_EQ(test::read_file(destination), c.answer.body);
        } else {
            EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
        }
    }
}

TEST_F(DownloadTest, SizeAndDurationAreBounded)
{
    // 256 << 10 is 262,144 bytes, the 256 KiB named in the expected message. The limit is
    // inclusive: a blob of exactly this size is saved and one byte more fails.
    constexpr std::size_t CAP = 256 << 10;
    Timings bounded = timings();
    bounded.download_max_bytes = CAP;
    bounded.download_deadline = 800ms;
    bounded.download_timeout = 5s;  // far above the trickle's pace: only the deadline can end it
    const std::string too_large = FAILED + "respuesta demasiado grande (más de 256 KiB)";
    // The endless answer has no final size, so it can only be stopped by counting bytes as they
    // arrive. The trickle holds 1003 bytes at one per 100 ms and would need about 100 s; each byte
    // comes long before the 5 s time-out, so the 800 ms deadline cuts it after roughly eight.
    const struct {
        const char* name;
        std::size_t blob;  // 0: the canned answer
        sim::Canned answer;
        std::vector<std::string> lines;
    } cases[] = {
        {"exactly the cap", CAP, {}, {}},
        {"one byte past the cap", CAP + 1, {}, {too_large}},
        {"endless", 0, {200, "audio/mpeg", "ID3" + std::string(64 << 10, 'a'), {}, Flow::Endless}, {too_large}},
        {"one byte every 100 ms", 0, {200, "audio/mpeg", "ID3" + std::string(1000, 'a'), {}, Flow::Trickle, 100ms},
         {FAILED + "tiempo máximo agotado: la transferencia duró más de 800 ms"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.lines.clear();
        std::filesystem::remove(destination);
        sim::Simulator simulator(with_fault(std::nullopt));
        std::string url = simulator.base_url() + "/audio/x/1.mp3";
        if (c.blob > 0) {
            url = simulator.add_blob(c.blob);
        } else {
            simulator.script("audio", c.answer);
        }

        // Success is not a column of its own: a case without expected lines is one that must be
        // saved, and the same rule picks the expected folder content below.
        EXPECT_EQ(client(bounded).download(url, destination).ok(), c.lines.empty());

        EXPECT_TRUE(lines_match(recorder.lines, c.lines));
        EXPECT_EQ(remaining_files(), c.lines.empty() ? std::vector<std::string>{"Fuego Neón.mp3"}
                                                     : std::vector<std::string>{});
        simulator.stop();
    }
}

TEST_F(DownloadTest, FileThatCannotBeWrittenIsReportedAndLeavesNothing)
{
    // The cap of 64 * 1024 = 65,536 bytes lies below the 200,000 byte blob, so writing starts well
    // and fails partway. In the other case the parent folder does not exist, so the file cannot
    // even be opened.
    const struct {
        const char* name;
        std::filesystem::path target;
        std::optional<std::uint64_t> size_limit;
        std::string line;
    } cases[] = {
        {"disk full in the middle", destination, 64 * 1024, "No se pudo guardar Fuego Neón.mp3: *"},
        {"folder missing", folder.path() / "missing" / u8"Fuego Neón.mp3", std::nullopt,
         "No se pudo guardar Fuego Neón.mp3: No existe el archivo o la carpeta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.size_limit && !test::FileSizeLimit::available())
            continue;  // no per-process file size cap on this platform
        recorder.lines.clear();
        sim::Simulator simulator(with_fault(std::nullopt));
        const std::string url = simulator.add_blob(200'000);
        // The cap applies to the whole process, so it is set only after the simulator has its blob
        // and is lifted right after the download, before the checks run.
        std::optional<test::FileSizeLimit> limit;
        if (c.size_limit) {
            limit.emplace(*c.size_limit);
        }

        const auto saved = client().download(url, c.target);

        limit.reset();
        ASSERT_FALSE(saved);
        EXPECT_TRUE(saved.error().disk);
        EXPECT_TRUE(lines_match(recorder.lines, {c.line}));
        // This covers the missing folder case as well: the download must not have created the
        // "missing" folder on its own.
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "the part file stayed";
    }
}

}  // namespace
}  // namespace morvesk
