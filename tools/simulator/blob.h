#pragma once

#include <cstddef>
#include <cstdint>

namespace morvesk::sim {

// Byte `offset` onwards of blob number `blob`: cheap, deterministic, not periodic, and
// starting with "ID3" like a tagged MP3.
void fill_blob(std::uint64_t blob, std::uint64_t offset, char* out, std::size_t size);

}  // namespace morvesk::sim
