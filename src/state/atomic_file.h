#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morvesk::state {

// Puts `contents` at `target` through a synced temporary file in the same folder and a
// rename, so readers see the old file or the new one, never a part. The folder must exist.
// Returns the reason on failure.
std::optional<std::string> replace_file(const std::filesystem::path& target,
                                        std::string_view contents);

}  // namespace morvesk::state
