#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/result.h"

namespace morvesk {

// Whether songs can be saved in the output folder, found out before anything is paid for:
// makes one small file there and removes it. A failure carries the Spanish reason.
Status probe_output_folder(const std::filesystem::path& folder);

}  // namespace morvesk
