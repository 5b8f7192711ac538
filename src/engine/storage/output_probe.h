#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace morvesk {

// Whether songs can be saved in the output folder, found out before anything is paid for:
// makes one small file there and removes it. Nothing when it worked, else the Spanish
// reason.
std::optional<std::string> probe_output_folder(const std::filesystem::path& folder);

}  // namespace morvesk
