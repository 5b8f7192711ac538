/*
 * Builds MP3 byte streams in memory and checks the length in milliseconds that the engine measures
 * from them. Small helpers make frames, tags and noise, and the table joins these pieces into
 * whole streams, with the expected length worked out from the frame count alone. The last test
 * sends such a stream through a file on disk.
 */
#include "engine/storage/mpeg_length.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_dir.h"

namespace morvesk {
namespace {

// One MPEG-1 Layer III frame at 128 kbit/s and 44.1 kHz, stereo: 417 bytes, 418 padded.
std::string frame(bool padded = false, const std::string& after_side_info = {})
{
    // 144 * 128000 / 44100 is 417.96, so an unpadded frame takes 417 bytes. The zero fill leaves
    // no second sync pattern inside it.
    std::string bytes(padded ? 418 : 417, '\0');
    bytes[0] = '\xFF';
    bytes[1] = '\xFB';
    bytes[2] = static_cast<char>(0x90 | (padded ? 0x02 : 0));
    bytes[3] = '\x00';
    // Past the 4 header bytes and the 32 bytes of stereo side information. As many bytes are
    // replaced as inserted, so the frame keeps its length.
    bytes.replace(4 + 32, after_side_info.size(), after_side_info);
    return bytes;
}

std::string frames(int count)
{
    std::string bytes;
    // Every third frame is padded, so a reader that steps by one fixed size would miss the next
    // header.
    for (int i = 0; i < count; ++i) bytes += frame(i % 3 == 0);
    return bytes;
}

std::string id3v2(std::size_t body)
{
    std::string tag = "ID3\x03";
    // The length is passed because a plain literal would end at its first zero byte.
    tag += std::string("\0\0", 2);
    // Each size byte carries seven bits: 3000 becomes 0, 0, 23, 56, as 23 * 128 + 56 = 3000.
    tag += static_cast<char>((body >> 21) & 0x7F);
    tag += static_cast<char>((body >> 14) & 0x7F);
    tag += static_cast<char>((body >> 7) & 0x7F);
    tag += static_cast<char>(body & 0x7F);
    return tag + std::string(body, '\xFF');  // bytes that look like a sync inside the tag
}

// The engine's raw output is the same on every platform.
std::string random_bytes(std::size_t count)
{
    std::mt19937 random(20270102);
    std::string bytes(count, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

constexpr long long ms_of(int count)
{
    // 1152 samples a frame, rounded to the nearest millisecond: 100 frames give 2612. The long
    // long matters for 2000 frames, whose product 2,304,000,000 does not fit a 32-bit int.
    return (count * 1152LL * 1000 + 22050) / 44100;
}

TEST(MpegLength, CountsTheFramesBetweenTheTags)
{
    const std::string id3v1 = "TAG" + std::string(125, 'x');
    const struct {
        const char* name;
        std::string bytes;
        std::optional<std::int64_t> ms;
    } cases[] = {
        {"bare frames", frames(100), ms_of(100)},
        {"behind an ID3v2 tag and before ID3v1", id3v2(3000) + frames(100) + id3v1, ms_of(100)},
        {"an encoder's header frame holds no audio", frame(false, "Info") + frames(10), ms_of(10)},
        {"a little junk between frames", frames(5) + std::string(100, 'j') + frames(5), ms_of(10)},
        {"a cut last frame still counts", frames(10) + frame().substr(0, 100), ms_of(11)},
        {"no audio", std::string(5000, 'x'), std::nullopt},
        {"a lone header in junk is no audio", std::string(300, 'x') + frame().substr(0, 4) + std::string(3000, 'x'),
         std::nullopt},
        {"a lone header after junk at the end", std::string(300, 'x') + frame(), std::nullopt},
        {"random bytes", random_bytes(1 << 20), std::nullopt},
        {"an ID3v2 size past the end", id3v2(10).substr(0, 6) + "\x7F\x7F\x7F\x7F" + frames(10), std::nullopt},
        {"only an ID3v2 tag", id3v2(2000), std::nullopt},
        {"a cut header", frame().substr(0, 3), std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(measured_length_ms_of(c.bytes), c.ms);
    }
}

// Frames across the pieces the file is read in.
TEST(MpegLength, FileReadInPieces)
{
    test::TempDir dir;
    const auto file = dir.path() / "song.mp3";
    test::write_file(file, id3v2(10) + frames(2000));  // about 800 KiB
    EXPECT_EQ(measured_length_ms(file), ms_of(2000));
    EXPECT_EQ(measured_length_ms(dir.path() / "missing.mp3"), std::nullopt);
}

}  // namespace
}  // namespace morvesk
