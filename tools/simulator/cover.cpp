/*
 * Builds a 16 by 16 PNG of a single colour in memory, and the path under which a cover is served.
 * cover_png prepares the header and pixel rows, wraps the rows as zlib data and frames each part
 * as a PNG chunk with its checksum.
 */
#include "cover.h"

#include <array>

namespace morvesk::sim {

namespace {

constexpr int kSide = 16;

std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : bytes) {
        crc ^= byte;
        // The subtraction gives all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Most significant byte first, as PNG and the zlib checksum require.
void put32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void chunk(std::string& png, const char* type, const std::string& data) {
    put32(png, static_cast<std::uint32_t>(data.size()));
    // The checksum covers type and data but not the length written before them.
    const std::string typed = std::string(type) + data;
    png += typed;
    put32(png, crc32(typed));
}

// zlib with one stored block: no compression library needed for 784 bytes.
std::string zlib_stored(const std::string& raw) {
    std::string out{"\x78\x01\x01", 3};
    // A stored block has a 16-bit length, so raw must stay below 65536 bytes.
    const auto size = static_cast<std::uint16_t>(raw.size());
    // Length, then its complement, both low byte first: 784 is 0x0310 and gives 10 03 EF FC.
    out.push_back(static_cast<char>(size & 0xFF));
    out.push_back(static_cast<char>(size >> 8));
    out.push_back(static_cast<char>(~size & 0xFF));
    out.push_back(static_cast<char>((~size >> 8) & 0xFF));
    out += raw;
    // Adler-32 of the uncompressed bytes, which ends a zlib stream.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(out, (b << 16) | a);
    return out;
}

}  // namespace

std::string cover_png(std::uint64_t number) {
    // Each channel stays within 40 to 239; number 1 gives 107, 171, 69.
    const std::array<unsigned char, 3> colour{static_cast<unsigned char>(40 + number * 67 % 200),
                                              static_cast<unsigned char>(40 + number * 131 % 200),
                                              static_cast<unsigned char>(40 + number * 29 % 200)};
    std::string header;
    put32(header, kSide);
    put32(header, kSide);
    // The explicit length keeps the zero bytes, which would otherwise end the literal.
    header += std::string{"\x08\x02\x00\x00\x00", 5};  // 8-bit RGB
    std::string raw;
    for (int row = 0; row < kSide; ++row) {
        // Each row starts with filter type 0, which makes 16 * (1 + 48) = 784 bytes.
        raw.push_back('\0');
        for (int column = 0; column < kSide; ++column) raw.append(reinterpret_cast<const char*>(colour.data()), 3);
    }
    std::string png{"\x89PNG\r\n\x1A\n", 8};
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", zlib_stored(raw));
    chunk(png, "IEND", "");
    return png;
}

std::string cover_path(const std::string& task_id, int version) {
    return "/image/" + task_id + "/" + std::to_string(version) + ".png";
}

}  // namespace morvesk::sim
