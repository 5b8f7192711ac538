#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace morvesk::state {

// The whole content of a regular file of at most `limit` bytes; nothing for anything else
// (missing, a folder, a FIFO or device, too large, unreadable). Never blocks on what is
// not a regular file.
std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit);

}  // namespace morvesk::state
