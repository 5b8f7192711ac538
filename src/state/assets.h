#pragma once

#include <filesystem>
#include <string_view>

namespace morvesk::state {

// Absolute path of <folder of the running program>/assets/<name>. The file need not exist;
// whoever opens it finds out.
std::filesystem::path asset_path(std::string_view name);

}  // namespace morvesk::state
