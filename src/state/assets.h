#pragma once

#include <filesystem>
#include <string_view>

namespace morvesk::state {

// Absolute path of <folder of the running program>/assets/<name>, or, when that folder has
// no `assets` and <folder>/../share/morvesk/assets exists (an installed Linux package:
// /usr/bin and /usr/share/morvesk/assets), the file there. The file need not exist;
// whoever opens it finds out.
std::filesystem::path asset_path(std::string_view name);

// The same for a program in program_folder.
std::filesystem::path asset_path_from(const std::filesystem::path& program_folder, std::string_view name);

}  // namespace morvesk::state
