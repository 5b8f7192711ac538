#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "engine/run/run_tools.h"
#include "engine/run/version_save.h"
#include "engine/service/status_record.h"

namespace morvesk {

// Saves every version of a successful task that is not saved yet (save_version) and, once
// all are saved, notes the whole song in the journal (when there is one). A version saved
// before is known by its clip id, else by its address, wherever the answer lists it now.
// A record without addresses leaves the song pending.
struct SaveResult {
    std::map<std::size_t, std::string> saved;  // saved now: version number -> key, as the journal notes them
    bool complete = false;  // every version is saved, now or before
    bool destination_failed = false;  // a version had nowhere to go on the disk
    int not_fetched = 0;  // versions the service did not give whole this time
    int gone = 0;  // of those, the ones whose audio the service said is not there
    int left = 0;  // versions the service gave that are still not saved

    int saved_now() const { return static_cast<int>(saved.size()); }
};
SaveResult save_song(const RunTools& run, const SongToSave& song, const StatusRecord& record);

}  // namespace morvesk
