#include "engine/storage/journal.h"

#include <algorithm>
#include <random>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/storage/path_text.h"

namespace morvesk {
namespace {

using json = nlohmann::json;
using Clock = std::chrono::system_clock;

constexpr std::string_view OWNER_EXTENSION = ".owner";
// Enough of the file's start to tell it from one emptied and written anew.
constexpr std::size_t FIRST_BYTES = 4096;
// Rewriting costs a whole write of the pending songs; worth it past this many finished.
constexpr std::size_t COMPACT_AFTER_DONE = 100;

std::string new_owner_id()
{
    std::random_device device;
    std::ostringstream id;
    id << std::hex;
    for (int part = 0; part < 4; ++part) {
        id << device();
    }
    return id.str();
}

const std::string* text_member(const json& record, const char* name)
{
    const auto found = record.find(name);
    return found != record.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

// Seconds since 1970 up to the year 2200: a time past what the clock can hold would
// overflow into nonsense, and makes the record unreadable rather than expired.
std::optional<Clock::time_point> record_time(const json& record)
{
    constexpr long long LATEST = 7'258'118'400;
    const auto time = record.find("time");
    if (time == record.end() || !time->is_number_integer()) {
        return std::nullopt;
    }
    if (time->is_number_unsigned() && time->get<unsigned long long>() > static_cast<unsigned long long>(LATEST)) {
        return std::nullopt;
    }
    const long long seconds = time->get<long long>();
    if (seconds < 0 || seconds > LATEST) {
        return std::nullopt;
    }
    return Clock::time_point(std::chrono::seconds(seconds));
}

bool is_record_kind(const std::string& kind)
{
    static const char* const KINDS[] = {"submitted", "claimed", "saved", "not_found", "unsaved", "done"};
    return std::find(std::begin(KINDS), std::end(KINDS), kind) != std::end(KINDS);
}

void add_pending(JournalContents& contents, PendingSong song, const std::string& owner)
{
    const std::uint64_t order = contents.next_order++;
    contents.by_task.emplace(song.task_id, order);
    contents.entries.emplace(order, JournalEntry{std::move(song), owner});
}

// Reads one line into `contents`. A line that is not a record of ours (the last one may be
// torn by a crash; a newer program may write kinds this one does not know) is skipped;
// gives true for one of ours with a member missing or of the wrong type, which is dropped.
bool read_line(std::string_view line, JournalContents& contents)
{
    const json record = json::parse(line.begin(), line.end(), nullptr, /*allow_exceptions=*/false);
    if (!record.is_object() || !record.contains("record")) {
        return false;
    }
    const std::string* kind = text_member(record, "record");
    if (kind == nullptr) {
        return true;
    }
    if (!is_record_kind(*kind)) {
        return false;
    }
    const std::string* task_id = text_member(record, "task_id");
    if (task_id == nullptr) {
        return true;
    }
    if (*kind == "submitted") {
        const std::string* title = text_member(record, "title");
        const std::string* output = text_member(record, "output");
        const std::string* owner = text_member(record, "owner");
        const auto time = record_time(record);
        if (title == nullptr || output == nullptr || owner == nullptr || !time) {
            return true;
        }
        if (!contents.by_task.contains(*task_id)) {
            PendingSong song;
            song.task_id = *task_id;
            song.title = *title;
            song.output = path_from_utf8(*output);
            song.submitted = *time;
            add_pending(contents, std::move(song), *owner);
        }
        return false;
    }
    const auto found = contents.by_task.find(*task_id);
    if (found == contents.by_task.end()) {
        return false;  // finished, or never known
    }
    JournalEntry& entry = contents.entries.at(found->second);
    if (*kind == "claimed") {
        const std::string* owner = text_member(record, "owner");
        if (owner == nullptr) {
            return true;
        }
        entry.owner = *owner;
    } else if (*kind == "saved") {
        const auto version = record.find("version");
        const auto key = record.find("key");
        if (version == record.end() || !version->is_number_unsigned() || version->get<std::size_t>() == 0 ||
            (key != record.end() && !key->is_string())) {
            return true;
        }
        // Records of older programs have no key.
        entry.song.saved_versions[version->get<std::size_t>()] = key != record.end() ? key->get<std::string>() : "";
    } else if (*kind == "not_found") {
        const auto when = record_time(record);
        if (!when) {
            return true;
        }
        if (entry.song.times_not_found++ == 0) {
            entry.song.first_not_found = *when;
        }
    } else if (*kind == "unsaved") {
        ++entry.song.times_unsaved;
    } else if (*kind == "done") {
        contents.entries.erase(found->second);
        contents.by_task.erase(found);
        ++contents.finished;
    }
    return false;
}

// Reads the whole lines of `text` into `contents`; gives how many bytes they took.
std::size_t read_lines(std::string_view text, JournalContents& contents)
{
    const std::size_t end = text.rfind('\n');
    if (end == std::string_view::npos) {
        return 0;
    }
    std::size_t start = 0;
    while (start <= end) {
        const std::size_t stop = text.find('\n', start);
        if (read_line(text.substr(start, stop - start), contents)) {
            ++contents.unreadable;
        }
        start = stop + 1;
    }
    return end + 1;
}

std::string line_of(const json& record)
{
    return record.dump(-1, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace) + "\n";
}

long long seconds_now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
}

}  // namespace

Journal::Journal(std::filesystem::path file, LogSink log, std::function<bool()> cancelled, std::uint64_t size_cap)
    : file(std::move(file)),
      log_(std::move(log)),
      cancelled_(std::move(cancelled)),
      owner_(new_owner_id()),
      size_cap_(size_cap)
{
}

Journal::~Journal()
{
    if (owner_lock_) {
        owner_lock_.reset();
        std::error_code ignored;
        std::filesystem::remove(owner_file(owner_), ignored);
    }
}

std::filesystem::path Journal::lock_file() const
{
    std::filesystem::path lock = file;
    return lock.replace_extension(".lock");
}

std::filesystem::path Journal::owner_file(const std::string& owner) const
{
    return file.parent_path() /
           path_from_utf8(utf8_from_path(file.stem()) + "-" + owner + std::string(OWNER_EXTENSION));
}

void Journal::give_up(const std::string& reason, bool say)
{
    unusable_ = true;
    unusable_reason_ = reason;
    if (say) {
        write_line(log_, "No se puede usar el registro de canciones pendientes (" + reason +
                             "); la ejecución sigue sin él.");
    }
}

std::optional<Journal::Failure> Journal::lock_and_read(std::optional<journal_os::FileLock>& lock, bool may_cancel)
{
    std::error_code made;
    std::filesystem::create_directories(file.parent_path(), made);
    if (made) {
        return Failure{made.message() + ": " + utf8_from_path(file.parent_path()), true};
    }
    std::string error;
    lock = journal_os::FileLock::acquire(lock_file(), error, LOCK_WAIT,
                                         may_cancel ? cancelled_ : std::function<bool()>());
    if (!lock) {
        // A lock file that reads as a plain file is only busy, or the wait was cut short.
        return Failure{error, journal_os::read_regular(lock_file(), 0, 0).error.has_value()};
    }
    if (auto failure = refresh()) {
        return Failure{*failure, true};
    }
    ever_locked_ = true;
    return std::nullopt;
}

namespace {

// Reading goes in pieces of this size, so memory does not follow the file's size; a line
// longer than this is no record of ours.
constexpr std::uint64_t READ_PIECE = 1 << 20;

// Where the line after the one starting at `from` starts; nothing when it is not ended.
std::optional<std::uint64_t> next_line_start(const std::filesystem::path& file, std::uint64_t from,
                                             std::optional<std::string>& error)
{
    for (std::uint64_t at = from;;) {
        const journal_os::FileRead piece = journal_os::read_regular(file, at, READ_PIECE);
        if (piece.error) {
            error = piece.error;
            return std::nullopt;
        }
        if (const std::size_t end = piece.text.find('\n'); end != std::string::npos) {
            return at + end + 1;
        }
        if (piece.text.size() < READ_PIECE) {
            return std::nullopt;
        }
        at += piece.text.size();
    }
}

}  // namespace

// The caller holds the lock file.
std::optional<std::string> Journal::refresh()
{
    JournalContents& contents = contents_;
    if (contents.read_to > 0) {
        const journal_os::FileRead start = journal_os::read_regular(file, 0, contents.first_line.size());
        if (start.error) {
            return start.error;
        }
        if (start.size < contents.read_to || start.text != contents.first_line) {
            contents = {};  // emptied by another program, perhaps written anew since
        }
    }
    const std::size_t unreadable_before = contents.unreadable;
    for (;;) {
        const journal_os::FileRead piece = journal_os::read_regular(file, contents.read_to, READ_PIECE);
        if (piece.error) {
            return piece.error;
        }
        const bool from_start = contents.read_to == 0;
        std::size_t used = read_lines(piece.text, contents);
        if (from_start) {
            contents.first_line = piece.text.substr(0, std::min(used, FIRST_BYTES));
        }
        if (used == 0 && piece.text.size() == READ_PIECE) {
            std::optional<std::string> error;
            const auto next = next_line_start(file, contents.read_to, error);
            if (error) {
                return error;
            }
            if (next) {
                used = static_cast<std::size_t>(*next - contents.read_to);
            }
        }
        contents.read_to += used;
        if (used == 0) {
            break;  // the end, perhaps with a line not ended yet
        }
    }
    if (const std::size_t dropped = contents.unreadable - unreadable_before; dropped > 0) {
        write_line(log_, "Se descartaron " + std::to_string(dropped) +
                             " registros ilegibles del registro de canciones pendientes (" + utf8_from_path(file) +
                             "); si eran canciones ya pagadas, no se recuperarán.");
    }
    return std::nullopt;
}

// The caller holds the lock file.
std::optional<std::string> Journal::append(const std::string& lines)
{
    const journal_os::FileRead size = journal_os::read_regular(file, 0, 0);
    bool torn = false;
    if (size.size > 0) {
        const journal_os::FileRead last = journal_os::read_regular(file, size.size - 1, 1);
        torn = last.text != "\n";
    }
    // A torn last line stays a line of its own, so the new record is read back whole.
    last_write_failure_ = journal_os::append_durably(file, torn ? "\n" + lines : lines);
    return last_write_failure_;
}

// The caller holds the lock file: nobody may judge the owner file dead between its
// creation and its lock.
std::optional<std::string> Journal::become_owner()
{
    if (owner_lock_) {
        return std::nullopt;
    }
    std::string error;
    owner_lock_ = journal_os::FileLock::acquire(owner_file(owner_), error, LOCK_WAIT);
    return owner_lock_ ? std::nullopt : std::optional<std::string>(error);
}

std::optional<std::string> Journal::prepare_submission()
{
    if (unusable_) {
        // Unusable from the start: the run goes on without it, as it always has.
        return ever_locked_ ? std::optional<std::string>(unusable_reason_) : std::nullopt;
    }
    if (last_write_failure_) {
        return last_write_failure_;
    }
    std::optional<journal_os::FileLock> lock;
    if (auto failure = lock_and_read(lock, true)) {
        if (failure->lasting && !ever_locked_) {
            give_up(failure->reason, true);
            return std::nullopt;
        }
        return failure->reason;
    }
    return become_owner();
}

std::optional<std::string> Journal::add_submitted(const std::string& task_id, const std::string& title,
                                                  const std::filesystem::path& output)
{
    std::optional<journal_os::FileLock> lock;
    std::optional<std::string> failure;
    if (!lock_for_writing(lock, failure)) {
        return failure;
    }
    if (auto not_owner = become_owner()) {
        return not_owner;
    }
    // Recovery may run from another working folder.
    std::error_code absolute_error;
    std::filesystem::path folder = std::filesystem::absolute(output, absolute_error);
    if (absolute_error) {
        folder = output;
    }
    return append(line_of({{"record", "submitted"},
                           {"task_id", task_id},
                           {"title", title},
                           {"output", utf8_from_path(folder)},
                           {"time", seconds_now()},
                           {"owner", owner_}}));
}

bool Journal::lock_for_writing(std::optional<journal_os::FileLock>& lock, std::optional<std::string>& failure)
{
    if (unusable_) {
        // Given up after records were written: this record is lost too, and the caller says so.
        if (ever_locked_) {
            failure = unusable_reason_;
        }
        return false;
    }
    if (auto failed = lock_and_read(lock, false)) {
        // Once records were written, the caller says why this one was not.
        const bool said_here = !ever_locked_;
        give_up(failed->reason, said_here);
        if (!said_here) {
            failure = failed->reason;
        }
        return false;
    }
    return true;
}

std::optional<std::string> Journal::add_record(const std::string& line)
{
    std::optional<journal_os::FileLock> lock;
    std::optional<std::string> failure;
    if (!lock_for_writing(lock, failure)) {
        return failure;
    }
    return append(line);
}

std::optional<std::string> Journal::add_saved(const std::string& task_id, std::size_t version, const std::string& key)
{
    return add_record(line_of({{"record", "saved"}, {"task_id", task_id}, {"version", version}, {"key", key}}));
}

std::optional<std::string> Journal::add_not_found(const std::string& task_id)
{
    return add_record(line_of({{"record", "not_found"}, {"task_id", task_id}, {"time", seconds_now()}}));
}

std::optional<std::string> Journal::add_unsaved(const std::string& task_id)
{
    return add_record(line_of({{"record", "unsaved"}, {"task_id", task_id}}));
}

std::optional<std::string> Journal::add_done(const std::string& task_id)
{
    std::optional<journal_os::FileLock> lock;
    std::optional<std::string> failure;
    if (!lock_for_writing(lock, failure)) {
        return failure;
    }
    if (auto unwritten = append(line_of({{"record", "done"}, {"task_id", task_id}}))) {
        return unwritten;
    }
    if (auto unread = refresh()) {
        return unread;
    }
    if (!contents_.entries.empty()) {
        return std::nullopt;
    }
    if (auto not_emptied = journal_os::empty_durably(file)) {
        return not_emptied;
    }
    contents_ = {};
    // Owner files of programs that were killed are of no use any more.
    const std::string prefix = utf8_from_path(file.stem()) + "-";
    std::error_code listing;
    for (std::filesystem::directory_iterator item(file.parent_path(), listing), end; !listing && item != end;
         item.increment(listing)) {
        const std::string name = file_name_text(item->path());
        if (name.starts_with(prefix) && name.ends_with(OWNER_EXTENSION) && item->path() != owner_file(owner_) &&
            !journal_os::is_held(item->path())) {
            std::error_code ignored;
            std::filesystem::remove(item->path(), ignored);
        }
    }
    return std::nullopt;
}

namespace {

std::string compacted_text(const JournalContents& contents, const std::string& me)
{
    // A first line of its own, so that every program that read the old file reads anew.
    std::string text = line_of({{"record", "compacted"}, {"by", me}, {"time", seconds_now()}});
    for (const auto& [order, entry] : contents.entries) {
        const PendingSong& song = entry.song;
        const auto submitted =
            std::chrono::duration_cast<std::chrono::seconds>(song.submitted.time_since_epoch()).count();
        text += line_of({{"record", "submitted"},
                         {"task_id", song.task_id},
                         {"title", song.title},
                         {"output", utf8_from_path(song.output)},
                         {"time", submitted},
                         {"owner", entry.owner}});
        for (const auto& [version, key] : song.saved_versions) {
            text += line_of({{"record", "saved"}, {"task_id", song.task_id}, {"version", version}, {"key", key}});
        }
        const auto first_not_found =
            std::chrono::duration_cast<std::chrono::seconds>(song.first_not_found.time_since_epoch()).count();
        for (int time = 0; time < song.times_not_found; ++time) {
            text += line_of({{"record", "not_found"}, {"task_id", song.task_id}, {"time", first_not_found}});
        }
        for (int time = 0; time < song.times_unsaved; ++time) {
            text += line_of({{"record", "unsaved"}, {"task_id", song.task_id}});
        }
    }
    return text;
}

}  // namespace

void Journal::compact()
{
    const std::size_t pending = contents_.entries.size();
    const std::size_t done = contents_.finished;
    const bool oversized = contents_.read_to > size_cap_;
    if (!oversized && (done < COMPACT_AFTER_DONE || done < pending)) {
        return;
    }
    const auto failure = journal_os::replace_durably(file, compacted_text(contents_, owner_));
    if (oversized) {
        write_line(log_, failure ? "El registro de canciones pendientes es demasiado grande y no se pudo reescribir (" +
                                       *failure + "); se ha leído entero."
                                 : "El registro de canciones pendientes era demasiado grande; se ha reescrito solo con sus " +
                                       std::to_string(pending) + " canciones pendientes.");
    }
    if (!failure) {
        contents_ = {};
        refresh();
    }
}

namespace {

// Pending songs whose owner is gone; the caller holds the lock file.
std::vector<PendingSong> free_songs(const JournalContents& contents, const std::string& me,
                                    const std::function<std::filesystem::path(const std::string&)>& owner_file)
{
    std::map<std::string, bool> alive{{me, true}};
    std::vector<PendingSong> songs;
    for (const auto& [order, entry] : contents.entries) {
        auto known = alive.find(entry.owner);
        if (known == alive.end()) {
            known = alive.emplace(entry.owner, journal_os::is_held(owner_file(entry.owner))).first;
        }
        if (!known->second) {
            songs.push_back(entry.song);
        }
    }
    return songs;
}

}  // namespace

std::size_t Journal::count_free()
{
    std::error_code missing;
    if (unusable_ || !std::filesystem::exists(std::filesystem::symlink_status(file, missing))) {
        return 0;  // nothing to count, and no folder or lock file made for it
    }
    std::optional<journal_os::FileLock> lock;
    if (auto failure = lock_and_read(lock, true)) {
        // Only busy: a run asks again before it sends anything, and says why not.
        if (failure->lasting) {
            give_up(failure->reason, true);
        }
        return 0;
    }
    compact();
    return free_songs(contents_, owner_, [this](const std::string& owner) { return owner_file(owner); }).size();
}

Claim Journal::claim_free()
{
    if (unusable_) {
        return {};
    }
    std::optional<journal_os::FileLock> lock;
    if (auto failure = lock_and_read(lock, true)) {
        if (failure->lasting) {
            give_up(failure->reason, false);
        }
        return {{}, failure->reason};
    }
    compact();
    std::vector<PendingSong> songs =
        free_songs(contents_, owner_, [this](const std::string& owner) { return owner_file(owner); });
    if (songs.empty()) {
        return {};
    }
    if (auto failure = become_owner()) {
        return {{}, failure};
    }
    std::string lines;
    for (const PendingSong& song : songs) {
        lines += line_of({{"record", "claimed"}, {"task_id", song.task_id}, {"owner", owner_}});
    }
    if (auto failure = append(lines)) {
        return {{}, failure};
    }
    return {std::move(songs), std::nullopt};
}

}  // namespace morvesk
