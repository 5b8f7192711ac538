/*
 * Keeps an append-only list of pending songs on disk, shared between programs, with a picture of
 * it in contents_. Operations take the lock file through lock_and_read, which also brings
 * contents_ up to date, then write through append; append leaves contents_ alone, so new records
 * reach it at the next refresh. Calls made before a song is sent go through lock_for_submission,
 * which can refuse, while calls that note what has already happened go through write_record, which
 * still tries after a failed write. state_ links both paths: a failed append blocks further
 * submissions until a later append succeeds, and give_up ends use of the journal.
 */
#include "engine/storage/journal.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "engine/storage/file_layer.h"
#include "engine/storage/journal_owners.h"
#include "engine/storage/path_text.h"
#include "engine/text/log_text.h"

namespace morvesk {
namespace {

using namespace journal_record;

// Enough of the file's start to tell it from one emptied and written anew.
constexpr std::size_t FIRST_BYTES = 4096;
// Rewriting costs a whole write of the pending songs; worth it past this many finished.
constexpr std::size_t COMPACT_AFTER_DONE = 100;
// Reading goes in pieces of this size, so memory does not follow the file's size; a line
// longer than this is no record of ours.
constexpr std::uint64_t READ_PIECE = 1 << 20;

// Where the line after the one starting at `from` starts; nothing when it is not ended.
Result<std::optional<std::uint64_t>> next_line_start(const std::filesystem::path& file, std::uint64_t from)
{
    for (std::uint64_t at = from;;) {
        const files::FileResult<files::FileRead> piece = files::read_regular(file, at, READ_PIECE);
        if (!piece) {
            return fail(piece.error().text);
        }
        // `end` counts from the start of this piece, so the piece's own offset is added: with `at`
        // 100 and the newline at index 5, the next line starts at 106.
        if (const std::size_t end = piece->text.find('\n'); end != std::string::npos) {
            return std::optional<std::uint64_t>(at + end + 1);
        }
        // A piece shorter than asked for means the file ends here, so the line has no newline yet.
        // A full piece proves nothing, and the search goes on after it.
        if (piece->text.size() < READ_PIECE) {
            return std::optional<std::uint64_t>();
        }
        at += piece->text.size();
    }
}

}  // namespace

// Nothing on disk is touched here. state_ starts as NeverLocked, the variant's first alternative,
// and the folder, lock file and owner file are made when first needed.
Journal::Journal(std::filesystem::path file, LogSink log, std::function<bool()> cancelled, std::uint64_t size_cap)
    : file(std::move(file)),
      log_(std::move(log)),
      cancelled_(std::move(cancelled)),
      owner_(journal_owners::new_id()),
      size_cap_(size_cap)
{
}

Journal::~Journal()
{
    // The lock is let go before its file is removed, because some platforms refuse to delete a
    // file that is still open. Without an owner lock there is nothing to clean up.
    if (owner_lock_) {
        owner_lock_.reset();
        files::remove_file(journal_owners::owner_file(file, owner_));
    }
}

std::filesystem::path Journal::lock_file() const
{
    // The extension is replaced, not added: "songs.jsonl" gives "songs.lock" in the same folder.
    // Journals there that differ in extension alone would share one lock.
    std::filesystem::path lock = file;
    return lock.replace_extension(".lock");
}

bool Journal::usable() const
{
    // LastWriteFailed still counts as usable: songs can be claimed and records tried, and a
    // successful append clears it.
    return !std::holds_alternative<UnusableFromStart>(state_) && !std::holds_alternative<GivenUp>(state_);
}

bool Journal::ever_locked() const
{
    return !std::holds_alternative<NeverLocked>(state_) && !std::holds_alternative<UnusableFromStart>(state_);
}

void Journal::give_up(const std::string& reason, bool say)
{
    // The history decides which end state applies. A journal that once worked becomes GivenUp,
    // whose reason is kept for later refusals and log lines; one that never did becomes
    // UnusableFromStart, which lets songs be sent without it.
    if (ever_locked()) {
        state_ = GivenUp{reason};
    } else {
        state_ = UnusableFromStart{};
    }
    if (say) {
        write_line(log_, "No se puede usar la lista de canciones pendientes (" + reason +
                             "); la ejecución sigue sin él.");
    }
}

Result<files::FileLock, Journal::LockFailure> Journal::lock_and_read(bool may_cancel)
{
    // The folder has to exist before the lock file can be created in it. Failing here is lasting,
    // since waiting would not make the folder appear.
    if (const files::FileResult<> made = files::create_folders(file.parent_path()); !made) {
        return fail(LockFailure{made.error().code.message() + ": " + utf8_from_path(file.parent_path()), true});
    }
    // Calls that note something already done pass false, so a stop request does not cut their wait
    // short and lose the record; LOCK_WAIT still limits it.
    files::FileResult<files::FileLock> lock =
        files::FileLock::acquire(lock_file(), LOCK_WAIT, may_cancel ? cancelled_ : std::function<bool()>());
    if (!lock) {
        // A lock file that reads as a plain file is only busy, or the wait was cut short.
        return fail(LockFailure{lock.error().text, !files::read_regular(lock_file(), 0, 0).ok()});
    }
    if (const Status read = refresh(); !read) {
        return fail(LockFailure{read.error(), true});
    }
    // LastWriteFailed is left as it is: getting the lock and reading do not show that writing
    // works again, and append alone clears that state.
    if (std::holds_alternative<NeverLocked>(state_)) {
        state_ = Working{};
    }
    return std::move(*lock);
}

Status Journal::refresh()
{
    JournalContents& contents = contents_;
    // Before reading on from read_to, checks that the file is still the one read earlier. At zero
    // nothing has been read, so there is nothing to compare.
    if (contents.read_to > 0) {
        const files::FileResult<files::FileRead> start = files::read_regular(file, 0, contents.first_line.size());
        if (!start) {
            return fail(start.error().text);
        }
        // Both tests are needed. With read_to at 5000, a file now 200 bytes long fails on size,
        // while one emptied and grown again to 6000 is told apart by its different start.
        if (start->size < contents.read_to || start->text != contents.first_line) {
            contents = {};  // emptied by another program, perhaps written anew since
        }
    }
    // Taken after the possible reset above, which zeroes the count. A value from before it could
    // exceed the new count and make the unsigned subtraction below wrap around.
    const std::size_t unreadable_before = contents.unreadable;
    for (;;) {
        const files::FileResult<files::FileRead> piece = files::read_regular(file, contents.read_to, READ_PIECE);
        if (!piece) {
            return fail(piece.error().text);
        }
        const bool from_start = contents.read_to == 0;
        std::size_t used = read_journal_lines(piece->text, contents);
        // Set from the read at offset 0 and limited to bytes already used, as an unfinished line
        // may still change. If 300 bytes were used it holds 300, if 10000 the first 4096, so it
        // can span several lines.
        if (from_start) {
            contents.first_line = piece->text.substr(0, std::min(used, FIRST_BYTES));
        }
        // A full piece without one complete line means a line longer than READ_PIECE. It is
        // skipped up to the next line, or reading would stay stuck there and miss the records
        // after it. If it has not ended yet, `used` stays 0 and a later refresh tries again from
        // the same offset.
        if (used == 0 && piece->text.size() == READ_PIECE) {
            const auto next = next_line_start(file, contents.read_to);
            if (!next) {
                return fail(next.error());
            }
            if (*next) {
                used = static_cast<std::size_t>(**next - contents.read_to);
            }
        }
        // Moves on by what was used, not by what was read. If a piece of 1048576 bytes has its
        // last complete line ending at 1048500, the other 76 bytes are read again with the next
        // piece.
        contents.read_to += used;
        if (used == 0) {
            break;  // the end, perhaps with a line not ended yet
        }
    }
    if (const std::size_t dropped = contents.unreadable - unreadable_before; dropped > 0) {
        write_line(log_, "Se descartaron " + std::to_string(dropped) +
                             " registros ilegibles de la lista de canciones pendientes (" + utf8_from_path(file) +
                             "); si eran canciones ya pagadas, no se recuperarán.");
    }
    return {};
}

Status Journal::append(const std::string& lines)
{
    bool torn = false;
    // The size test also keeps `size - 1` from wrapping on an empty file. When the last byte
    // cannot be read the line is taken as torn, which costs at most a blank line.
    if (const files::FileResult<files::FileRead> size = files::read_regular(file, 0, 0); size && size->size > 0) {
        const files::FileResult<files::FileRead> last = files::read_regular(file, size->size - 1, 1);
        torn = !last || last->text != "\n";
    }
    // A torn last line stays a line of its own, so the new record is read back whole.
    const files::FileResult<> written = files::append_durably(file, torn ? "\n" + lines : lines);
    if (!written) {
        // Keeps the reason so that lock_for_submission refuses further songs, even if the caller
        // ignores this failure.
        state_ = LastWriteFailed{written.error().text};
        return fail(written.error().text);
    }
    if (std::holds_alternative<LastWriteFailed>(state_)) {
        state_ = Working{};
    }
    return {};
}

// Nobody may judge the owner file dead between its creation and its lock: the caller
// holds the lock file.
Status Journal::become_owner()
{
    // The lock is taken once and kept until the destructor, so later calls cost nothing. Holding
    // it is what marks this program as alive to the others sharing the journal.
    if (owner_lock_) {
        return {};
    }
    files::FileResult<files::FileLock> lock =
        files::FileLock::acquire(journal_owners::owner_file(file, owner_), LOCK_WAIT);
    if (!lock) {
        return fail(lock.error().text);
    }
    owner_lock_ = std::move(*lock);
    return {};
}

Result<std::optional<files::FileLock>> Journal::lock_for_submission()
{
    if (std::holds_alternative<UnusableFromStart>(state_)) {
        return std::optional<files::FileLock>();  // the run goes on without it
    }
    if (const auto* given_up = std::get_if<GivenUp>(&state_)) {
        return fail(given_up->reason);
    }
    // Refused before trying the lock, as a new song would cost money with no record of it. The way
    // out is a record of earlier work, such as add_saved, whose append succeeds.
    if (const auto* failed = std::get_if<LastWriteFailed>(&state_)) {
        return fail(failed->reason);
    }
    auto lock = lock_and_read(true);
    if (!lock) {
        // The journal is dropped, and the song let through, when the path cannot work and never
        // has. A busy lock, or trouble after it once worked, refuses this song but leaves state_
        // alone, so the next call can try again.
        if (lock.error().lasting && !ever_locked()) {
            give_up(lock.error().reason, true);
            return std::optional<files::FileLock>();
        }
        return fail(lock.error().reason);
    }
    if (Status owner = become_owner(); !owner) {
        return fail(owner.error());
    }
    return std::optional<files::FileLock>(std::move(*lock));
}

Status Journal::prepare_submission()
{
    // The lock is released when this statement ends, so success reserves nothing: another program
    // may write before the song is sent.
    if (const auto held = lock_for_submission(); !held) {
        return fail(held.error());
    }
    return {};
}

Status Journal::write_record(const std::string& task_id, const std::function<Status()>& under_lock)
{
    std::string failure;
    if (std::holds_alternative<UnusableFromStart>(state_)) {
        return fail("no se puede usar la lista de canciones pendientes");  // said once
    }
    // No lock is tried once the journal is given up, but the lost record still gets its log line
    // below.
    if (const auto* given_up = std::get_if<GivenUp>(&state_)) {
        failure = given_up->reason;  // every record lost counts
    } else if (const auto lock = lock_and_read(false); !lock) {
        const bool said_here = !ever_locked();
        // Unlike in lock_for_submission, a lock that is merely busy is enough to give up here,
        // because this record is already lost. On a first failure give_up writes the line, so the
        // return below avoids a second one.
        give_up(lock.error().reason, said_here);
        failure = lock.error().reason;
        if (said_here) {
            return fail(failure);
        }
    } else if (const Status written = under_lock(); !written) {
        // The lock lives until the end of this if chain, so it covers all of `under_lock` and is
        // released before the log line is written. The journal is not given up here.
        failure = written.error();
    } else {
        return {};
    }
    write_line(log_, "No se pudo anotar la tarea " + clean_for_log(task_id) +
                         " en la lista de canciones pendientes: " + failure);
    return fail(failure);
}

namespace {

// Recovery may run from another working folder.
std::filesystem::path absolute_folder(const std::filesystem::path& output)
{
    std::error_code absolute_error;
    std::filesystem::path folder = std::filesystem::absolute(output, absolute_error);
    // When the absolute path cannot be worked out, the path is recorded as given, so the song
    // still gets its record.
    return absolute_error ? output : folder;
}

}  // namespace

Result<std::string> Journal::add_creating(const std::string& title, const std::filesystem::path& output)
{
    const auto held = lock_for_submission();
    if (!held) {
        return fail(held.error());
    }
    if (!*held) {
        return std::string();  // the run goes on without it
    }
    // The counter goes up before the write, so a failed note's number is not used again. The third
    // note of owner "a1" gets the key "a1-3".
    std::string key = owner_ + "-" + std::to_string(++creations_);
    if (Status written = append(journal_line(Creating{{key, title, absolute_folder(output), JournalClock::now(), owner_}}));
        !written) {
        return fail(written.error());
    }
    return key;
}

Status Journal::add_submitted(const std::string& task_id, const std::string& title,
                            const std::filesystem::path& output, const std::string& creation)
{
    return write_record(task_id, [&]() -> Status {
        // The record names this program as owner, so the owner file must be locked before the line
        // is written. Otherwise others could take the song for one left by a program that has
        // gone.
        if (Status owner = become_owner(); !owner) {
            return owner;
        }
        return append(journal_line(
            Submitted{{task_id, title, absolute_folder(output), JournalClock::now()}, owner_, creation}));
    });
}

Status Journal::add_creation_settled(const std::string& key)
{
    // The key stands in for a task id, which is not known here; write_record uses it just for the
    // log line.
    return write_record(key, [&] { return append(journal_line(CreationSettled{key})); });
}

Status Journal::add_saved(const std::string& task_id, std::size_t version, const std::string& key)
{
    return write_record(task_id, [&] { return append(journal_line(Saved{task_id, version, key})); });
}

Status Journal::add_publishing(const std::string& task_id, std::size_t version, const std::string& key,
                             const std::filesystem::path& file)
{
    return write_record(task_id, [&] { return append(journal_line(Publishing{task_id, version, {key, file}})); });
}

Status Journal::add_not_found(const std::string& task_id)
{
    return write_record(task_id, [&] { return append(journal_line(NotFound{task_id, JournalClock::now()})); });
}

Status Journal::add_unsaved(const std::string& task_id)
{
    return write_record(task_id, [&] { return append(journal_line(Unsaved{task_id})); });
}

Status Journal::add_conversion_asked(const std::string& task_id, const PendingConversion& conversion)
{
    PendingConversion asked = conversion;
    // This record says the conversion is about to be asked for, so an id left in the caller's copy
    // is dropped. The id is recorded later by add_conversion_task.
    asked.conversion_id.clear();
    return write_record(task_id, [&] { return append(journal_line(ConversionAsked{task_id, asked})); });
}

Status Journal::add_conversion_task(const std::string& task_id, std::size_t version, const std::string& kind,
                                  const std::string& conversion_id)
{
    return write_record(task_id,
                        [&] { return append(journal_line(ConversionTask{task_id, version, kind, conversion_id})); });
}

Status Journal::add_conversion_settled(const std::string& task_id, std::size_t version, const std::string& kind)
{
    return write_record(task_id, [&] { return append(journal_line(ConversionSettled{task_id, version, kind})); });
}

Status Journal::add_done(const std::string& task_id)
{
    return write_record(task_id, [&]() -> Status {
        if (Status written = append(journal_line(Done{task_id})); !written) {
            return written;
        }
        // Brings the Done line just written into contents_; without it this song would still count
        // as pending and the file would not be emptied.
        if (Status read = refresh(); !read) {
            return read;
        }
        // Unsettled creation notes keep the file too, since they may stand for paid songs. The
        // lock is held from the refresh to the emptying, so no other program's record can slip in
        // between and be wiped.
        if (!contents_.entries.empty() || !contents_.creations.empty()) {
            return {};
        }
        if (const files::FileResult<> emptied = files::empty_durably(file); !emptied) {
            return fail(emptied.error().text);
        }
        // Puts read_to back to 0 to match the empty file.
        contents_ = {};
        // Owner files of programs that were killed are of no use any more.
        journal_owners::remove_gone(file, owner_);
        return {};
    });
}

// The caller holds the lock and has just refreshed, so contents_ matches the file that is
// replaced.
void Journal::compact()
{
    const std::size_t pending = contents_.entries.size();
    const std::size_t done = contents_.finished;
    const bool oversized = contents_.read_to > size_cap_;
    // Within the size cap, finished songs must reach 100 and also be no fewer than the pending
    // ones: 120 finished with 40 pending is rewritten, 120 with 200 is not. Past the cap the
    // counts do not matter.
    if (!oversized && (done < COMPACT_AFTER_DONE || done < pending)) {
        return;
    }
    const std::string text = compacted_journal(contents_, owner_, JournalClock::now());
    const files::FileResult<> replaced = files::replace_durably(file, text);
    if (oversized) {
        write_line(log_, replaced ? "La lista de canciones pendientes era demasiado grande; se ha reescrito solo con sus " +
                                        std::to_string(pending) + " canciones pendientes."
                                  : "La lista de canciones pendientes es demasiado grande y no se pudo reescribir (" +
                                        replaced.error().text + "); se ha leído entero.");
    }
    // After a failed rewrite contents_ stays as read, and the callers carry on with it.
    if (replaced) {
        // What the file now holds is known without reading it back: the lock is held.
        contents_ = {};
        contents_.read_to = read_journal_lines(text, contents_);
        contents_.first_line = text.substr(0, std::min<std::size_t>(contents_.read_to, FIRST_BYTES));
    }
}

std::size_t Journal::count_free()
{
    const std::filesystem::file_type found = files::name_type(file);
    if (!usable() || found == std::filesystem::file_type::none || found == std::filesystem::file_type::not_found) {
        return 0;  // nothing to count, and no folder or lock file made for it
    }
    const auto lock = lock_and_read(true);
    if (!lock) {
        // Only busy: a run asks again before it sends anything, and says why not.
        if (lock.error().lasting) {
            give_up(lock.error().reason, true);
        }
        return 0;
    }
    compact();
    // Nothing is claimed, so the number can be out of date once the lock is released; claim_free
    // works out the list again.
    return journal_owners::free_songs(contents_, file, owner_).size();
}

Claim Journal::claim_free()
{
    if (!usable()) {
        return std::vector<PendingSong>{};
    }
    const auto lock = lock_and_read(true);
    if (!lock) {
        if (lock.error().lasting) {
            // Not logged here, because the reason goes back to the caller, unlike in count_free,
            // which can return just a number.
            give_up(lock.error().reason, false);
        }
        return fail(lock.error().reason);
    }
    compact();
    std::vector<PendingSong> songs = journal_owners::free_songs(contents_, file, owner_);
    if (songs.empty()) {
        return std::vector<PendingSong>{};
    }
    // Ownership comes before the claims are written, so that no line names an owner without a
    // locked owner file. The lock taken above is held throughout, which keeps two programs from
    // claiming the same song.
    if (const Status owner = become_owner(); !owner) {
        return fail(owner.error());
    }
    std::string lines;
    for (const PendingSong& song : songs) {
        lines += journal_line(Claimed{song.task_id, owner_});
    }
    // All claims go in one write, and the songs are handed over after it succeeds. On failure the
    // caller gets none of them.
    if (const Status written = append(lines); !written) {
        return fail(written.error());
    }
    return songs;
}

Result<std::vector<CreationNote>> Journal::settle_lost_creations()
{
    if (!usable()) {
        return std::vector<CreationNote>{};
    }
    const auto lock = lock_and_read(true);
    if (!lock) {
        if (lock.error().lasting) {
            give_up(lock.error().reason, false);
        }
        return fail(lock.error().reason);
    }
    std::vector<CreationNote> notes = journal_owners::free_creations(contents_, file, owner_);
    std::string lines;
    for (const CreationNote& note : notes) {
        lines += journal_line(CreationSettled{note.key});
    }
    if (!lines.empty()) {
        // The notes are returned once their settling is on disk, so a later call does not report
        // them again. If the write fails they are held back and stay open for another try.
        if (const Status written = append(lines); !written) {
            return fail(written.error());
        }
    }
    return notes;
}

}  // namespace morvesk
