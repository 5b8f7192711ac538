#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace morvesk {

// What names a saved version and says what it is: made once for its tag, and given as they
// are to its catalogue row and playlist entry. Texts are clean UTF-8.
struct VersionFacts {
    std::string title;
    std::size_t version = 1;
    std::string style = {};
    std::string prompt = {};
    std::string model = {};
    std::string task_id = {};
    std::string clip_id = {};
};

// One published file as the output folder's lists take it: the playlist reads its title,
// version, file and duration, the catalogue all of it.
struct ListedFile : VersionFacts {
    std::filesystem::path file;      // relative to the output folder
    std::optional<double> duration;  // seconds
};

}  // namespace morvesk
