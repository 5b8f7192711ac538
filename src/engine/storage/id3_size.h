#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace morvesk {

// The bytes an ID3v2 tag takes at the start of `header` (its first 10 bytes at least):
// the header, the frames its four 7-bit size bytes count, and the footer when its flags
// say so. Nothing when no ID3v2 tag starts there.
inline std::optional<std::uint64_t> id3_tag_size(std::string_view header)
{
    constexpr std::uint64_t HEADER = 10;
    if (header.size() < HEADER || !header.starts_with("ID3")) {
        return std::nullopt;
    }
    std::uint64_t frames = 0;
    for (const char byte : header.substr(6, 4)) {
        frames = (frames << 7) | (static_cast<unsigned char>(byte) & 0x7F);
    }
    const bool footer = (static_cast<unsigned char>(header[5]) & 0x10) != 0;
    return HEADER + frames + (footer ? HEADER : 0);
}

}  // namespace morvesk
