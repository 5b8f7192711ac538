#include "engine/storage/journal.h"

#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <functional>
#include <sstream>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/storage/path_text.h"

namespace morvesk {
namespace {

using json = nlohmann::json;
using Clock = std::chrono::system_clock;

constexpr std::string_view OWNER_EXTENSION = ".owner";

struct Entry {
    PendingSong song;
    std::string owner;
    bool done = false;
};

struct Contents {
    std::vector<Entry> entries;  // in submission order
    std::map<std::string, std::size_t> by_task;
    bool ends_in_break = true;
};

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

// A line that is not a whole record (the last one may be torn by a crash) is skipped.
void read_line(const std::string& line, Contents& contents)
{
    const json record = json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (!record.is_object()) {
        return;
    }
    const std::string* kind = text_member(record, "record");
    const std::string* task_id = text_member(record, "task_id");
    if (kind == nullptr || task_id == nullptr) {
        return;
    }
    if (*kind == "submitted") {
        const std::string* title = text_member(record, "title");
        const std::string* output = text_member(record, "output");
        const std::string* owner = text_member(record, "owner");
        const auto time = record.find("time");
        if (title == nullptr || output == nullptr || owner == nullptr || time == record.end() ||
            !time->is_number_integer() || contents.by_task.contains(*task_id)) {
            return;
        }
        PendingSong song{*task_id, *title, path_from_utf8(*output),
                         Clock::time_point(std::chrono::seconds(time->get<long long>())), {}};
        contents.by_task.emplace(*task_id, contents.entries.size());
        contents.entries.push_back({std::move(song), *owner, false});
        return;
    }
    const auto found = contents.by_task.find(*task_id);
    if (found == contents.by_task.end()) {
        return;
    }
    Entry& entry = contents.entries[found->second];
    if (*kind == "claimed") {
        if (const std::string* owner = text_member(record, "owner")) {
            entry.owner = *owner;
        }
    } else if (*kind == "saved") {
        const auto version = record.find("version");
        if (version != record.end() && version->is_number_unsigned() && version->get<std::size_t>() > 0) {
            const std::string* key = text_member(record, "key");
            entry.song.saved_versions[version->get<std::size_t>()] = key != nullptr ? *key : std::string();
        }
    } else if (*kind == "done") {
        entry.done = true;
    }
}

Contents read_contents(const std::filesystem::path& file)
{
    Contents contents;
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    contents.ends_in_break = text.empty() || text.back() == '\n';
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        read_line(line, contents);
    }
    return contents;
}

std::string line_of(const json& record)
{
    return record.dump(-1, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace) + "\n";
}

bool any_pending(const Contents& contents)
{
    for (const Entry& entry : contents.entries) {
        if (!entry.done) {
            return true;
        }
    }
    return false;
}

}  // namespace

Journal::Journal(std::filesystem::path file) : file(std::move(file)), owner_(new_owner_id()) {}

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

// The caller holds the lock file.
std::optional<std::string> Journal::append(const std::string& lines)
{
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    bool torn = false;
    if (in && in.tellg() > 0) {
        in.seekg(-1, std::ios::end);
        torn = in.get() != '\n';
    }
    // A torn last line stays a line of its own, so the new record is read back whole.
    return journal_os::append_durably(file, torn ? "\n" + lines : lines);
}

// The caller holds the lock file: nobody may judge the owner file dead between its
// creation and its lock.
std::optional<std::string> Journal::become_owner()
{
    if (owner_lock_) {
        return std::nullopt;
    }
    std::string error;
    owner_lock_ = journal_os::FileLock::acquire(owner_file(owner_), error);
    return owner_lock_ ? std::nullopt : std::optional<std::string>(error);
}

namespace {

// The journal's lock, with its folder made first.
std::optional<journal_os::FileLock> lock_journal(const std::filesystem::path& file,
                                                 const std::filesystem::path& lock_file, std::string& error)
{
    std::error_code made;
    std::filesystem::create_directories(file.parent_path(), made);
    if (made) {
        error = made.message() + ": " + utf8_from_path(file.parent_path());
        return std::nullopt;
    }
    return journal_os::FileLock::acquire(lock_file, error);
}

}  // namespace

std::optional<std::string> Journal::add_submitted(const std::string& task_id, const std::string& title,
                                                  const std::filesystem::path& output)
{
    std::string error;
    const auto lock = lock_journal(file, lock_file(), error);
    if (!lock) {
        return error;
    }
    if (auto failure = become_owner()) {
        return failure;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch());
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
                           {"time", seconds.count()},
                           {"owner", owner_}}));
}

std::optional<std::string> Journal::add_saved(const std::string& task_id, std::size_t version,
                                              const std::string& key)
{
    std::string error;
    const auto lock = lock_journal(file, lock_file(), error);
    if (!lock) {
        return error;
    }
    return append(line_of({{"record", "saved"}, {"task_id", task_id}, {"version", version}, {"key", key}}));
}

std::optional<std::string> Journal::add_done(const std::string& task_id)
{
    std::string error;
    const auto lock = lock_journal(file, lock_file(), error);
    if (!lock) {
        return error;
    }
    if (auto failure = append(line_of({{"record", "done"}, {"task_id", task_id}}))) {
        return failure;
    }
    if (any_pending(read_contents(file))) {
        return std::nullopt;
    }
    if (auto failure = journal_os::empty_durably(file)) {
        return failure;
    }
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

// Pending songs whose owner is gone; the caller holds the lock file.
std::vector<PendingSong> free_songs(const Contents& contents, const std::string& me,
                                    const std::function<std::filesystem::path(const std::string&)>& owner_file)
{
    std::map<std::string, bool> alive{{me, true}};
    std::vector<PendingSong> songs;
    for (const Entry& entry : contents.entries) {
        if (entry.done) {
            continue;
        }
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
    if (!std::filesystem::exists(file, missing)) {
        return 0;  // nothing to count, and no folder or lock file made for it
    }
    std::string error;
    const auto lock = lock_journal(file, lock_file(), error);
    if (!lock) {
        return 0;
    }
    return free_songs(read_contents(file), owner_, [this](const std::string& owner) {
               return owner_file(owner);
           }).size();
}

Claim Journal::claim_free()
{
    std::string error;
    const auto lock = lock_journal(file, lock_file(), error);
    if (!lock) {
        return {{}, error};
    }
    std::vector<PendingSong> songs =
        free_songs(read_contents(file), owner_, [this](const std::string& owner) { return owner_file(owner); });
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
