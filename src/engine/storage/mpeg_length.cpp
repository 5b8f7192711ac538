#include "engine/storage/mpeg_length.h"

#include <array>
#include <functional>
#include <string>

#include "engine/storage/file_layer.h"
#include "engine/storage/id3_size.h"

namespace morvesk {
namespace {

constexpr std::uint64_t PIECE = 256 * 1024;
// Junk between frames is skipped up to this far; past it the audio has ended.
constexpr std::uint64_t RESYNC_LIMIT = 4096;

struct FrameHeader {
    std::uint32_t bytes = 0;
    std::uint32_t samples = 0;
    std::uint32_t sample_rate = 0;
    std::uint32_t side_info = 0;  // bytes of side information after the header (Layer III)
};

std::optional<FrameHeader> frame_header(const unsigned char* h)
{
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return std::nullopt;
    const int version = (h[1] >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
    const int layer = (h[1] >> 1) & 3;    // 1: III, 2: II, 3: I
    const int bitrate_index = h[2] >> 4;
    const int rate_index = (h[2] >> 2) & 3;
    if (version == 1 || layer == 0 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3) {
        return std::nullopt;  // reserved, or a free bitrate no length can be read from
    }
    static constexpr std::array<std::array<int, 15>, 5> KBPS{{
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // 1, I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // 1, II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // 1, III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // 2 and 2.5, I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // 2 and 2.5, II and III
    }};
    static constexpr std::array<int, 3> RATES{44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int table = mpeg1 ? (3 - layer) : (layer == 3 ? 3 : 4);
    const std::uint32_t bitrate = static_cast<std::uint32_t>(KBPS[table][bitrate_index]) * 1000;
    const std::uint32_t rate = static_cast<std::uint32_t>(RATES[rate_index]) >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const std::uint32_t padding = (h[2] >> 1) & 1;
    FrameHeader frame;
    frame.sample_rate = rate;
    if (layer == 3) {
        frame.samples = 384;
        frame.bytes = (12 * bitrate / rate + padding) * 4;
    } else {
        frame.samples = layer == 1 && !mpeg1 ? 576 : 1152;
        frame.bytes = frame.samples / 8 * bitrate / rate + padding;
    }
    if (layer == 1) {
        const bool mono = (h[3] >> 6) == 3;
        frame.side_info = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    }
    return frame;
}

// Reads the audio through `read(offset, bytes)`, which gives what is there (less at the end).
std::optional<std::int64_t> walk(const std::function<std::string(std::uint64_t, std::uint64_t)>& read)
{
    std::string piece;
    std::uint64_t piece_at = 0;
    // At least `need` bytes from `at` in `piece`, or fewer at the end of the audio.
    const auto bytes_at = [&](std::uint64_t at, std::uint64_t need) -> std::string_view {
        if (at < piece_at || at + need > piece_at + piece.size()) {
            piece = read(at, std::max(PIECE, need));
            piece_at = at;
        }
        const std::string_view all(piece);
        return all.substr(static_cast<std::size_t>(at - piece_at));
    };

    std::uint64_t at = id3_tag_size(bytes_at(0, 10)).value_or(0);

    double seconds = 0;
    std::uint64_t frames = 0;
    std::uint64_t skipped = 0;
    bool in_run = false;  // reached from the frame before by its length
    for (;;) {
        const std::string_view here = bytes_at(at, 64);
        if (here.size() < 4) break;
        const auto* h = reinterpret_cast<const unsigned char*>(here.data());
        std::optional<FrameHeader> frame = frame_header(h);
        // Four bytes found in junk look like a header about once in a few thousand: a frame
        // not reached from the one before counts only when a like frame follows it.
        if (frame && frame->bytes >= 4 && !in_run) {
            const std::string_view next = bytes_at(at + frame->bytes, 4);
            const std::optional<FrameHeader> after =
                next.size() >= 4 ? frame_header(reinterpret_cast<const unsigned char*>(next.data())) : std::nullopt;
            if (!after || after->bytes < 4 || after->sample_rate != frame->sample_rate ||
                after->samples != frame->samples) {
                frame.reset();
            }
        }
        if (!frame || frame->bytes < 4) {
            in_run = false;
            const std::string_view again = bytes_at(at, 64);
            if (again.substr(0, 3) == "TAG" || again.substr(0, 8) == "APETAGEX") break;
            if (++skipped > RESYNC_LIMIT) break;
            ++at;
            continue;
        }
        skipped = 0;
        in_run = true;
        const std::string_view here_again = bytes_at(at, 64);
        // An encoder's header frame ("Xing", "Info", "VBRI") holds no audio.
        const std::size_t side = 4 + frame->side_info;
        const bool header_frame = frames == 0 && here_again.size() >= side + 4 &&
                                  (here_again.substr(side, 4) == "Xing" || here_again.substr(side, 4) == "Info" ||
                                   (here_again.size() >= 40 && here_again.substr(36, 4) == "VBRI"));
        if (!header_frame) {
            seconds += static_cast<double>(frame->samples) / frame->sample_rate;
            ++frames;
        }
        at += frame->bytes;
    }
    if (frames == 0) return std::nullopt;
    return static_cast<std::int64_t>(seconds * 1000.0 + 0.5);
}

}  // namespace

std::optional<std::int64_t> measured_length_ms(const std::filesystem::path& file)
{
    return measured_length_ms([&](std::uint64_t offset, std::size_t bytes) -> std::optional<std::string> {
        files::FileResult<files::FileRead> read = files::read_regular(file, offset, bytes);
        if (!read) return std::nullopt;
        return std::move(read->text);
    });
}

std::optional<std::int64_t> measured_length_ms(
    const std::function<std::optional<std::string>(std::uint64_t offset, std::size_t max_bytes)>& read)
{
    bool failed = false;
    const auto found = walk([&](std::uint64_t offset, std::uint64_t bytes) {
        std::optional<std::string> piece = read(offset, static_cast<std::size_t>(bytes));
        if (!piece) {
            failed = true;
            return std::string();
        }
        return std::move(*piece);
    });
    if (failed) return std::nullopt;
    return found;
}

std::optional<std::int64_t> measured_length_ms_of(std::string_view bytes)
{
    return walk([bytes](std::uint64_t offset, std::uint64_t count) {
        if (offset >= bytes.size()) return std::string();
        return std::string(bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count)));
    });
}

}  // namespace morvesk
