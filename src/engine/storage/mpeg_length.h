#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morvesk {

// The playing time of the MPEG audio in `file`, in milliseconds, counted frame by frame
// (tags before and after it skipped, an encoder's header frame left out). Nothing when no
// run of MPEG frames is found. Reads in pieces: memory stays small whatever the file.
std::optional<std::int64_t> measured_length_ms(const std::filesystem::path& file);

// The same, read through `read(offset, max_bytes)`, which gives fewer bytes at the end and
// nothing when it cannot read.
std::optional<std::int64_t> measured_length_ms(
    const std::function<std::optional<std::string>(std::uint64_t offset, std::size_t max_bytes)>& read);

// The same for audio already in memory.
std::optional<std::int64_t> measured_length_ms_of(std::string_view bytes);

}  // namespace morvesk
