#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace morvesk {

// Paths go through char8_t so that UTF-8 titles mean the same on every platform.
inline std::filesystem::path path_from_utf8(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8_from_path(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

inline std::string file_name_text(const std::filesystem::path& path)
{
    return utf8_from_path(path.filename());
}

}  // namespace morvesk
