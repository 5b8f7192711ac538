#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "engine/storage/journal_os.h"
#include "engine/text/sinks.h"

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
    // Earlier recoveries the service answered that it does not know the task.
    int times_not_found = 0;
    std::chrono::system_clock::time_point first_not_found;
    // Earlier recoveries that found nowhere on the disk to save a version.
    int times_unsaved = 0;
};

struct Claim {
    std::vector<PendingSong> songs;  // in submission order
    std::optional<std::string> error;
};

// What the journal has read of its file so far: the pending songs alone, so that memory
// follows them and not the file's size.
struct JournalEntry {
    PendingSong song;
    std::string owner;
};
struct JournalContents {
    std::map<std::uint64_t, JournalEntry> entries;  // by order of submission
    std::map<std::string, std::uint64_t> by_task;
    std::uint64_t next_order = 0;
    std::size_t finished = 0;    // songs done whose records are still in the file
    std::size_t unreadable = 0;  // records dropped for a member missing or of the wrong type
    std::uint64_t read_to = 0;   // the end of the last whole line read
    std::string first_line;      // tells the same file from one emptied and written anew
};

// The record of every submitted song that is not finished yet, so that a song the service
// was paid for is never lost when the program stops knowing about it. Append-only text, one
// JSON object per line, each flushed to the disk before the caller goes on. Several
// programs may share one file: every read and write holds its lock file, and each song
// belongs to the live program that submitted or claimed it; the songs of a program that
// has gone, however it went, are free for the next one to claim.
//
// The file is read once, in pieces, then only what was appended since. When finished songs
// outweigh pending ones, or the file has grown past its cap, a program starting rewrites it
// with the pending ones alone. A journal path that is no regular file (a folder, a link, a
// pipe) means no journal: one line says so, and every later call does nothing. A lock
// another program holds past LOCK_WAIT, or a failed write, means no further song may be
// sent (see prepare_submission).
class Journal {
public:
    // Past this size a program starting rewrites the file with its pending songs alone.
    static constexpr std::uint64_t MAX_BYTES = 64ull << 20;
    static constexpr std::chrono::seconds LOCK_WAIT{5};

    // `log` gets the line when the journal cannot be used; `cancelled` ends a wait for the
    // lock early (a stop request).
    explicit Journal(std::filesystem::path file, LogSink log = {}, std::function<bool()> cancelled = {},
                     std::uint64_t size_cap = MAX_BYTES);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Before a song is sent: makes sure its record can be written (the lock can be taken,
    // the last write went through). Nothing when it can, or when the journal was unusable
    // from the start (the run goes on without it); else why no song should be sent.
    std::optional<std::string> prepare_submission();

    // Each returns nothing on success, else the reason.
    std::optional<std::string> add_submitted(const std::string& task_id, const std::string& title,
                                             const std::filesystem::path& output);
    std::optional<std::string> add_saved(const std::string& task_id, std::size_t version, const std::string& key);
    // The service said it does not know the task.
    std::optional<std::string> add_not_found(const std::string& task_id);
    // A version of the song found nowhere on the disk to go.
    std::optional<std::string> add_unsaved(const std::string& task_id);
    // Empties the file once no song is left pending.
    std::optional<std::string> add_done(const std::string& task_id);

    // Pending songs that no live program owns; 0 when the journal cannot be read.
    std::size_t count_free();
    // Takes every pending song that no live program owns.
    Claim claim_free();

    // False once the journal turned out unusable for this run.
    bool usable() const { return !unusable_; }

    const std::filesystem::path file;

private:
    // Takes the lock file and reads what was appended since the last time; nothing when
    // the journal can be used now, else why not.
    struct Failure {
        std::string reason;
        bool lasting = false;  // the path cannot hold a journal; waiting will not help
    };
    std::optional<Failure> lock_and_read(std::optional<journal_os::FileLock>& lock, bool may_cancel);
    std::filesystem::path lock_file() const;
    std::filesystem::path owner_file(const std::string& owner) const;
    std::optional<std::string> refresh();
    std::optional<std::string> append(const std::string& lines);
    // Takes the lock and reads what others appended; false, the journal given up or
    // already unusable, when nothing may be written, with `failure` set when the caller
    // is to tell why.
    bool lock_for_writing(std::optional<journal_os::FileLock>& lock, std::optional<std::string>& failure);
    // One record appended under the lock, after what others appended was read.
    std::optional<std::string> add_record(const std::string& line);
    std::optional<std::string> become_owner();
    // Rewrites the file with the pending songs alone once finished ones outweigh them;
    // the caller holds the lock file.
    void compact();
    // Marks the journal unusable for the rest of the run.
    void give_up(const std::string& reason, bool say);

    LogSink log_;
    std::function<bool()> cancelled_;
    std::string owner_;
    std::optional<journal_os::FileLock> owner_lock_;
    std::uint64_t size_cap_;
    JournalContents contents_;
    bool unusable_ = false;
    std::string unusable_reason_;
    bool ever_locked_ = false;
    std::optional<std::string> last_write_failure_;
};

}  // namespace morvesk
