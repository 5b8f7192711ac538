#pragma once

#include <filesystem>
#include <string>

#include "engine/storage/journal_format.h"

namespace morvesk {

// A song of a run, the same from its submission to its last file.
struct Song {
    std::string task_id;
    std::string title;
    std::string prompt;  // empty when not known (a recovered song)
    std::filesystem::path output;
};

// A song as the journal noted it for a recovery; its prompt is not noted.
inline Song noted_song(const PendingSong& pending)
{
    return {pending.task_id, pending.title, {}, pending.output};
}

}  // namespace morvesk
