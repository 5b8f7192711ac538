#pragma once

#include <filesystem>
#include <string>

namespace morvesk {

// A song of a run, the same from its submission to its last file.
struct Song {
    std::string task_id;
    std::string title;
    std::string prompt;  // empty when not known (a recovered song)
    std::filesystem::path output;
};

}  // namespace morvesk
