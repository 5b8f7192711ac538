#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace morvesk {

// output / "Version_{version}"
std::filesystem::path version_folder(const std::filesystem::path& output, std::size_t version);

// The cleaned title, "_{version}" when the song has several versions, and ".mp3"; the
// title is cut at a character so that the name, with a copy number and a part file's
// ending, fits the file system.
std::string version_file_name(std::string_view title, std::size_t version, std::size_t versions);

// The names tried in turn for a song, so that no earlier song is ever overwritten: copy 1 is
// `wanted` itself, copy n > 1 is "<stem> (n)<ext>".
std::filesystem::path numbered_name(const std::filesystem::path& wanted, int copy);

}  // namespace morvesk
