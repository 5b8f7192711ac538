#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace morvesk {

// output / "Version_{version}"
std::filesystem::path version_folder(const std::filesystem::path& output, std::size_t version);

// The cleaned title, "_{version}" when the song has several versions, and ".mp3".
std::string version_file_name(std::string_view title, std::size_t version, std::size_t versions);

// The path itself when nothing is there, else the first of "<stem> (2)<ext>",
// "<stem> (3)<ext>" … that is free, so that no earlier song is ever overwritten.
std::filesystem::path first_free_name(const std::filesystem::path& wanted);

}  // namespace morvesk
