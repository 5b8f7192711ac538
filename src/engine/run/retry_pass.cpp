/*
 * Gathers songs with unfetched versions through note(), then run() saves each again and hands the
 * result to the caller's sink. The list is left as it was afterwards.
 */
#include "engine/run/retry_pass.h"

#include <utility>

namespace morvesk {

void RetryPass::note(const SongToSave& song, const StatusRecord& record, const SaveResult& saved)
{
    if (saved.not_fetched == 0) {
        return;
    }
    Kept kept{song, record, saved.left, saved.saved_now() > 0};
    // Merged so that the second save also skips what the first one stored.
    kept.song.saved_versions.insert(saved.saved.begin(), saved.saved.end());
    songs_.push_back(std::move(kept));
}

void RetryPass::run(const RunTools& tools, const SongSink& tried)
{
    const LogSink& log = tools.log;
    const StopFlag& stop = tools.stop;
    const Timings& timings = tools.timings;
    if (songs_.empty() || stop.is_set()) {
        return;
    }
    int versions = 0;
    for (const Kept& kept : songs_) {
        versions += kept.left;
    }
    write_line(log, "Reintentando " + std::to_string(versions) + " versión(es) que no se pudieron descargar.");
    // A stop during the pause ends the pass before the sink hears of any song.
    if (stop.wait_for(timings.retry_pause)) {
        return;
    }
    for (const Kept& kept : songs_) {
        if (stop.is_set()) {
            break;
        }
        tried(kept.song.title, save_song(tools, kept.song, kept.record), kept.counted);
    }
}

}  // namespace morvesk
