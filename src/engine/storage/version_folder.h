#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/result.h"

namespace morvesk {

// Makes the version folder under the output folder ready for a song's file: created when
// missing. A Version_N that is a file, or a link leading out of the output folder, is never
// written through. A failure carries the Spanish reason.
Status prepare_version_folder(const std::filesystem::path& output, const std::filesystem::path& folder);

}  // namespace morvesk
