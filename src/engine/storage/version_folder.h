#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace morvesk {

// Makes the version folder under the output folder ready for a song's file: created when
// missing, tried with a file of its own. A Version_N that is a file, or a link leading out
// of the output folder, is never written through. Nothing when ready, else the Spanish
// reason.
std::optional<std::string> prepare_version_folder(const std::filesystem::path& output,
                                                  const std::filesystem::path& folder);

}  // namespace morvesk
