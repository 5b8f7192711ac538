#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "engine/storage/journal_os.h"

namespace morvesk {

// A submitted song whose files are not all saved yet.
struct PendingSong {
    std::string task_id;
    std::string title;
    std::filesystem::path output;  // the folder of the run that submitted it
    std::chrono::system_clock::time_point submitted;
    // Version number -> what names that version in the service's answers (its clip id,
    // else its address; empty in records of older programs, matched by position).
    std::map<std::size_t, std::string> saved_versions;
};

struct Claim {
    std::vector<PendingSong> songs;  // in submission order
    std::optional<std::string> error;
};

// The record of every submitted song that is not finished yet, so that a song the service
// was paid for is never lost when the program stops knowing about it. Append-only text, one
// JSON object per line, each flushed to the disk before the caller goes on. Several
// programs may share one file: every read and write holds its lock file, and each song
// belongs to the live program that submitted or claimed it; the songs of a program that
// has gone, however it went, are free for the next one to claim.
class Journal {
public:
    explicit Journal(std::filesystem::path file);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Each returns nothing on success, else the reason.
    std::optional<std::string> add_submitted(const std::string& task_id, const std::string& title,
                                             const std::filesystem::path& output);
    std::optional<std::string> add_saved(const std::string& task_id, std::size_t version, const std::string& key);
    // Empties the file once no song is left pending.
    std::optional<std::string> add_done(const std::string& task_id);

    // Pending songs that no live program owns; 0 when the journal cannot be read.
    std::size_t count_free();
    // Takes every pending song that no live program owns.
    Claim claim_free();

    const std::filesystem::path file;

private:
    std::filesystem::path lock_file() const;
    std::filesystem::path owner_file(const std::string& owner) const;
    std::optional<std::string> append(const std::string& lines);
    std::optional<std::string> become_owner();

    std::string owner_;
    std::optional<journal_os::FileLock> owner_lock_;
};

}  // namespace morvesk
