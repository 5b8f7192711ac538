#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/run/run_tools.h"
#include "engine/run/song_save.h"
#include "engine/run/stop_flag.h"
#include "engine/service/status_record.h"

namespace morvesk {

// The songs of a run with versions whose download failed, tried once more before the run
// ends: the network or the service may be back by then, and the service keeps the files.
class RetryPass {
public:
    // Keeps the song when a version of it was not fetched. A version that had no place on
    // the disk alone does not bring a song back: within a run the disk will not change.
    void note(const SongToSave& song, const StatusRecord& record, const SaveResult& saved);

    // Told after each song's second try; `counted_before` when its first try saved a version.
    using SongSink = std::function<void(const std::string& title, const SaveResult& saved, bool counted_before)>;

    // After the usual pause, tries the kept songs once more, in the order they came, each
    // without the versions saved before; ends before the next song when the stop flag is set.
    void run(const RunTools& tools, const SongSink& tried);

private:
    struct Kept {
        SongToSave song;  // its saved_versions: those saved at the first try too
        StatusRecord record;
        int left;
        bool counted;
    };
    std::vector<Kept> songs_;
};

}  // namespace morvesk
