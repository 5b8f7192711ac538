// Tagging a song whose served file carries an ID3v2 tag of 1, 4 and 16 MiB made of small
// frames: CPU per song should not grow with the served tag (it is replaced unread).
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench_util.h"
#include "engine/storage/song_tags.h"
#include "simulator/tune.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

// An ID3v2 size holds seven bits per byte, high byte first, with each top bit clear. For 1 MiB,
// 1048576 is 64 * 2^14, so the bytes are 00 40 00 00. Four bytes hold at most 2^28 - 1; higher
// bits would be dropped.
std::string syncsafe(std::size_t value)
{
    std::string bytes(4, '\0');
    for (int i = 3; i >= 0; --i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(value & 0x7F);
        value >>= 7;
    }
    return bytes;
}

// An ID3v2.3 tag of about `bytes` made of 16-byte text frames.
std::string tag_of_small_frames(std::size_t bytes)
{
    // The explicit length keeps the zero bytes, at the first of which a plain literal would end.
    // Ten bytes of frame header declare a body of 6: encoding, "d", its terminator and "val".
    const std::string frame = std::string("TXXX\0\0\0\x06\0\0\0d\0val", 16);
    std::string frames;
    frames.reserve(bytes);
    while (frames.size() + frame.size() <= bytes) {
        frames += frame;
    }
    // The size field leaves out the ten header bytes, so the whole tag is frames.size() + 10 bytes
    // long.
    return std::string("ID3\x03\0\0", 6) + syncsafe(frames.size()) + frames;
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--rounds") rounds = std::stoi(argv[i + 1]);
    }
    const std::string tune = morvesk::sim::TuneMaker(3.0).tune(1);
    morvesk::test::TempDir folder;
    morvesk::SongTags tags;
    tags.title = "Fuego Neón";
    tags.style = "reggaeton";
    tags.lyrics = "[Verse]\nCamino solo por la ciudad";

    std::printf("%-10s %16s %10s\n", "tag MiB", "ms CPU (median)", "peak KiB");
    // 0 is the baseline without a tag. Sizes go up, so a row's peak is not one left behind by a
    // bigger file before it.
    for (const int mib : {0, 1, 4, 16}) {
        const std::filesystem::path file = folder.path() / ("song-" + std::to_string(mib) + ".mp3");
        morvesk::test::write_file(file, (mib > 0 ? tag_of_small_frames(std::size_t(mib) << 20) : std::string()) + tune);
        std::vector<double> times;
        for (int round = 0; round < rounds; ++round) {
            const bench::Cpu before = bench::process_cpu();
            std::ifstream in(file, std::ios::binary);
            const morvesk::Result<morvesk::RenderedTag> rendered = morvesk::render_song_tag(
                [&in](std::uint64_t offset, std::size_t max_bytes) -> std::optional<std::string> {
                    std::string bytes(max_bytes, '\0');
                    // A read that reached the end of the file leaves the stream failed, and seekg
                    // would then refuse every later offset.
                    in.clear();
                    if (!in.seekg(static_cast<std::streamoff>(offset))) return std::nullopt;
                    in.read(bytes.data(), static_cast<std::streamsize>(max_bytes));
                    // Near the end fewer bytes arrive than were asked for; without the cut the
                    // caller would take the zero padding for file content.
                    bytes.resize(static_cast<std::size_t>(in.gcount()));
                    return bytes;
                },
                tags);
            times.push_back((bench::process_cpu() - before).total_ms());
            if (!rendered) {
                std::printf("not tagged: %s\n", rendered.error().c_str());
                return 1;
            }
        }
        std::printf("%-10d %16s %10ld\n", mib, bench::fixed(bench::median(times)).c_str(), bench::peak_rss_kib());
    }
    return 0;
}
