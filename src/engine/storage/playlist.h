#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace morvesk {

inline constexpr const char* PLAYLIST_NAME = "canciones.m3u8";

// One published file, as the playlist of its output folder lists it.
struct PlaylistEntry {
    std::string title;  // clean UTF-8
    std::size_t version = 1;
    std::filesystem::path file;  // relative to the output folder
    std::optional<double> duration;  // seconds
};

// "#EXTINF:{seconds},{title} – versión {n}" and the file's path, each line ended in CR LF.
// The path uses '/', which players on Windows read as well as everywhere else; '\' is
// read only on Windows.
std::string playlist_entry(const PlaylistEntry& entry);

}  // namespace morvesk
