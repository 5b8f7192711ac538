#include "blob.h"

#include <algorithm>
#include <string_view>

namespace morvesk::sim {

namespace {

std::uint64_t splitmix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

}  // namespace

void fill_blob(std::uint64_t blob, std::uint64_t offset, char* out, std::size_t size) {
    const std::uint64_t key = splitmix(blob);
    std::size_t i = 0;
    while (i < size) {
        const std::uint64_t position = offset + i;
        const std::uint64_t word = splitmix(key ^ (position / 8));
        const std::size_t skip = position % 8;
        if (skip == 0 && size - i >= 8) {
            // Whole words: a fixed loop the compiler turns into one store.
            for (std::size_t b = 0; b < 8; ++b) out[i + b] = static_cast<char>((word >> (8 * b)) & 0xff);
            i += 8;
            continue;
        }
        const std::size_t n = std::min<std::size_t>(8 - skip, size - i);
        // Byte k of a word is (word >> 8k) whatever the machine's byte order.
        for (std::size_t b = 0; b < n; ++b) out[i + b] = static_cast<char>((word >> (8 * (skip + b))) & 0xff);
        i += n;
    }
    // Starts the way an MP3 with a tag does, since clients check the first bytes for audio.
    constexpr std::string_view kTag = "ID3";
    for (std::uint64_t position = offset; position < kTag.size() && position < offset + size; ++position) {
        out[position - offset] = kTag[position];
    }
}

}  // namespace morvesk::sim
