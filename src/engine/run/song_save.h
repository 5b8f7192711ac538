#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/storage/journal.h"
#include "engine/service/music_api.h"
#include "engine/text/sinks.h"

namespace morvesk {

struct SongToSave {
    std::string task_id;
    std::string title;
    std::string prompt;  // empty when not known (a recovered song)
    std::filesystem::path output;
    std::map<std::size_t, std::string> saved_versions;  // saved before, not fetched again
};

// Downloads every version of a successful task that is not saved yet into its version
// folder under the song's output folder, never over an existing file, and notes each
// saved version and, once all are saved, the whole song in the journal (when there is
// one). A version saved before is known by its clip id, else by its address, wherever
// the answer lists it now. A record without addresses leaves the song pending. Each file
// is tagged before it is published and gets its row in the output folder's catalogue
// right after.
struct SaveResult {
    int saved_now = 0;
    bool complete = false;  // every version is saved, now or before
    bool destination_failed = false;  // a version had nowhere to go on the disk
    int left = 0;  // versions the service gave that are still not saved
};
SaveResult save_song(SunoClient& client, const SongToSave& song, const nlohmann::json& record, Journal* journal,
              const LogSink& log);

}  // namespace morvesk
