#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/result.h"
#include "engine/run/run_tools.h"
#include "engine/run/song.h"
#include "engine/service/status_record.h"
#include "engine/storage/journal.h"
#include "engine/storage/version_facts.h"

namespace morvesk {

struct VersionToSave {
    const RecordedVersion& recorded;  // its address, id and details, as the record gives them
    std::size_t number;    // its Version_{number} folder
    std::size_t versions;  // how many the song has
};

// What the tag of a song's version `number`, and so its catalogue row and playlist entry,
// say of it: the song's title, prompt and task cleaned for a tag frame, and what the
// service said of the version.
VersionFacts version_facts(const Song& song, const VersionDetails& details, std::size_t number);

// A version just published, for what is made from it afterwards.
struct SavedVersion {
    const Song& song;
    const VersionToSave& version;
    const std::filesystem::path& file;  // the name it was saved under
};

// A song with what its earlier tries saved of it, and who is told what this one saves.
struct SongToSave : Song {
    std::map<std::size_t, std::string> saved_versions;  // saved before, not fetched again
    // Noted as about to be published by a program that did not get to note them saved.
    std::map<std::size_t, PublishingVersion> publishing = {};
    // Told of each version once it is saved and noted; may stay empty.
    std::function<void(const SavedVersion&)> on_saved = {};
    // When set, told once every version is saved instead of noting the song done in the
    // journal: what follows the versions (their conversions) notes it.
    std::function<void(const std::string& task_id)> on_complete = {};
};

// Why a version was not saved; already logged.
enum class VersionFailure {
    not_fetched,  // the service did not give it whole this time
    no_place,     // it had nowhere to go on the disk
    gone,         // the service answered that its audio is not there (404, 410)
};

// Saves one version of a song in its version folder, never over an existing file, in this
// order: the download, whole but not yet named; its measured length, its timed lyrics and
// its cover, asked once; its tag; its name noted in the journal (when there is one); its
// name; then at once its row in the output folder's catalogue and its entry in the
// folder's playlist, its .lrc file and its note in the journal. Gives the name it was
// saved under.
Result<std::filesystem::path, VersionFailure> save_version(const RunTools& run, const SongToSave& song,
                                                           const VersionToSave& version);

// At a recovery, for a version a killed program noted as publishing under `published`:
// when that file is there and its tag names this song's task and version, gives it what
// it lacks (its catalogue row, playlist entry, .lrc file, the journal's note) instead of a
// second copy, and gives its name. Nothing when the file is not that version.
std::optional<std::filesystem::path> finish_published_version(const RunTools& run, const SongToSave& song,
                                                              const VersionToSave& version,
                                                              const PublishingVersion& published);

// Tests only: told each version's name as soon as it has it, before anything else is
// written for it.
inline std::atomic<void (*)(const std::filesystem::path&)> after_publishing{nullptr};

}  // namespace morvesk
