/*
 * Works out which versions of a finished task are still unsaved, gives each a free number, and
 * saves them one by one. A version that an earlier program had already published is finished from
 * its file; the others are downloaded. One version's failure does not stop the next, and the
 * counts in the result tell the caller what remains. The song is reported or noted as done just
 * when nothing is left.
 */
#include "engine/run/song_save.h"

#include <set>
#include <unordered_set>
#include <vector>

#include "engine/service/audio_address.h"
#include "engine/text/log_text.h"

namespace morvesk {

namespace {

// Points into the caller's list of versions, which must outlive it.
struct VersionToFetch {
    const RecordedVersion* recorded;
    std::size_t number;  // its Version_{number} folder
};

// The versions not saved yet, each with its number: its place in the answer, unless a
// version saved before already holds that number (the service listed them in another
// order), then the lowest free one.
std::vector<VersionToFetch> versions_to_fetch(const std::vector<RecordedVersion>& versions,
                                              const std::map<std::size_t, std::string>& saved)
{
    // Keys compared normalised: an address may come back written otherwise.
    std::unordered_set<std::string> saved_keys;
    std::set<std::size_t> taken;
    for (const auto& [number, key] : saved) {
        taken.insert(number);
        if (!key.empty()) {
            saved_keys.insert(normalised_address(key));
        }
    }
    std::vector<VersionToFetch> missing;
    for (std::size_t index = 0; index < versions.size(); ++index) {
        const std::size_t place = index + 1;
        const auto by_place = saved.find(place);
        // A saved number with an empty key can be matched by place alone: with {1: ""} the first
        // version listed counts as saved.
        const bool saved_by_place = by_place != saved.end() && by_place->second.empty();
        if (!saved_keys.contains(normalised_address(versions[index].audio.key())) && !saved_by_place) {
            missing.push_back({&versions[index], place});
        }
    }
    // With 2 saved as A and an answer listing A, B, B's place 2 is taken, so it becomes 1. Numbers
    // given here are taken too: with 1 saved as X and an answer Y, Z, Y moves to 2 and Z to 3.
    // Without that, two versions would share a folder.
    for (VersionToFetch& version : missing) {
        if (taken.contains(version.number)) {
            version.number = 1;
            while (taken.contains(version.number)) {
                ++version.number;
            }
        }
        taken.insert(version.number);
    }
    return missing;
}

}  // namespace

SaveResult save_song(const RunTools& run, const SongToSave& song, const StatusRecord& record)
{
    Journal* journal = run.journal;
    const LogSink& log = run.log;
    const std::vector<RecordedVersion>& versions = record.versions;
    const std::string task = clean_for_log(song.task_id);
    if (versions.empty()) {
        write_line(log, "La tarea " + task + " terminó sin direcciones de audio; queda pendiente.");
        return {};
    }
    if (record.ignored_versions > 0) {
        write_line(log, "La tarea " + task + " trae " + std::to_string(versions.size() + record.ignored_versions) +
                            " direcciones de audio; se guardan las " + std::to_string(versions.size()) +
                            " primeras y se ignoran las demás.");
    }
    // The size of the whole answer, not of what is missing: saving the last one of two still
    // passes 2.
    const std::size_t count = versions.size();
    const std::vector<VersionToFetch> missing = versions_to_fetch(versions, song.saved_versions);
    SaveResult result;
    for (const VersionToFetch& version : missing) {
        const VersionToSave to_save{*version.recorded, version.number, count};
        const std::string& key = version.recorded->audio.key();
        // A killed program may have published it without noting it saved.
        const auto published = song.publishing.find(version.number);
        // The number alone is not enough, as it may now stand for another version; the key must
        // match too. If the file cannot be finished, the version is downloaded below.
        if (published != song.publishing.end() &&
            normalised_address(published->second.key) == normalised_address(key) &&
            finish_published_version(run, song, to_save, published->second)) {
            result.saved.emplace(version.number, key);
            continue;
        }
        const auto saved = save_version(run, song, to_save);
        if (saved) {
            result.saved.emplace(version.number, key);
        } else if (saved.error() == VersionFailure::no_place) {
            result.destination_failed = true;
        } else {
            ++result.not_fetched;
            result.gone += saved.error() == VersionFailure::gone ? 1 : 0;
        }
    }
    // Numbers are unique, so the sizes can be compared. When all versions were saved before, both
    // are 0 and the song is completed here as well.
    result.complete = result.saved.size() == missing.size();
    result.left = static_cast<int>(missing.size() - result.saved.size());
    // A caller that sets on_complete takes over the completion: the journal is then not told from
    // here.
    if (result.complete && song.on_complete) {
        song.on_complete(song.task_id);
    } else if (journal != nullptr && result.complete) {
        (void)journal->add_done(song.task_id);
    }
    return result;
}

}  // namespace morvesk
