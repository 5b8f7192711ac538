#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <optional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "engine/result.h"
#include "engine/storage/file_layer.h"
#include "engine/storage/journal_format.h"
#include "engine/text/sinks.h"

namespace morvesk {

// Songs taken from the journal, in submission order, or why none could be.
using Claim = Result<std::vector<PendingSong>>;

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
    // the last write went through). A success when it can, or when the journal was
    // unusable from the start (the run goes on without it); else why no song should be sent.
    Status prepare_submission();

    // Before a song's creation is asked for: prepare_submission, then its note, under one
    // lock. The note's key, empty when the journal was unusable from the start (nothing
    // to settle); else why the song should not be sent. Written by this call alone, not
    // said in the log: the caller says why no song is sent.
    Result<std::string> add_creating(const std::string& title, const std::filesystem::path& output);

    // Each succeeds once the record is on the disk. A record not written is said in the log
    // (after the one line of a journal unusable from the start, nothing more) and a failed
    // write is kept, so that prepare_submission refuses the next song: a caller that only
    // goes on may leave the failure unread.
    // `creation`: the key of the note the song's task settles.
    Status add_submitted(const std::string& task_id, const std::string& title, const std::filesystem::path& output,
                         const std::string& creation = {});
    // The creation's request is known not to have arrived, or its answer was refused or
    // already said lost: the note is done with.
    Status add_creation_settled(const std::string& key);
    Status add_saved(const std::string& task_id, std::size_t version, const std::string& key);
    // Before a version gets its name `file`.
    Status add_publishing(const std::string& task_id, std::size_t version, const std::string& key,
                        const std::filesystem::path& file);
    // The service said it does not know the task.
    Status add_not_found(const std::string& task_id);
    // A version of the song found nowhere on the disk to go.
    Status add_unsaved(const std::string& task_id);
    // A paid conversion of a saved version: noted before it is asked for, then the task the
    // service gave it, then once nothing more will be done for it.
    Status add_conversion_asked(const std::string& task_id, const PendingConversion& conversion);
    Status add_conversion_task(const std::string& task_id, std::size_t version, const std::string& kind,
                             const std::string& conversion_id);
    Status add_conversion_settled(const std::string& task_id, std::size_t version, const std::string& kind);
    // Empties the file once no song is left pending.
    Status add_done(const std::string& task_id);

    // Pending songs that no live program owns; 0 when the journal cannot be read.
    std::size_t count_free();
    // Takes every pending song that no live program owns.
    Claim claim_free();
    // Settles the notes of creations that programs now gone left unsettled, and gives
    // them: each may be a song made and paid for whose task is not known. A live program's
    // notes are left alone.
    Result<std::vector<CreationNote>> settle_lost_creations();

    // False once the journal turned out unusable for this run.
    bool usable() const;

    const std::filesystem::path file;

private:
    struct LockFailure {
        std::string reason;
        bool lasting = false;  // the path cannot hold a journal; waiting will not help
    };
    // Takes the lock file and reads what was appended since the last time.
    Result<files::FileLock, LockFailure> lock_and_read(bool may_cancel);
    std::filesystem::path lock_file() const;
    // The caller holds the lock file for each of these.
    Status refresh();
    Status append(const std::string& lines);
    Status become_owner();
    // prepare_submission's checks: the lock held, as the journal's owner; none when the
    // run goes on without a journal; else why no song should be sent.
    Result<std::optional<files::FileLock>> lock_for_submission();
    // Rewrites the file with the pending songs alone once finished ones outweigh them.
    void compact();
    // Runs `under_lock` holding the lock, after what others appended was read; says in the
    // log when the record was not written.
    Status write_record(const std::string& task_id, const std::function<Status()>& under_lock);
    // Marks the journal unusable for the rest of the run.
    void give_up(const std::string& reason, bool say);

    // Where the journal stands in this run. Once locked, it stays known to have worked, so
    // a later failure costs every record it loses a line; unusable is for good.
    struct NeverLocked {};
    struct Working {};
    struct LastWriteFailed {
        std::string reason;
    };
    struct UnusableFromStart {};  // said once; the run goes on without it
    struct GivenUp {
        std::string reason;
    };
    using State = std::variant<NeverLocked, Working, LastWriteFailed, UnusableFromStart, GivenUp>;
    bool ever_locked() const;

    LogSink log_;
    std::function<bool()> cancelled_;
    std::string owner_;
    std::optional<files::FileLock> owner_lock_;
    std::uint64_t size_cap_;
    std::uint64_t creations_ = 0;  // notes written, for keys unique under this owner
    JournalContents contents_;
    State state_;
};

}  // namespace morvesk
