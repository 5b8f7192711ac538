#include "engine/storage/part_file.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <memory>
#include <set>
#include <vector>

#include "engine/storage/file_layer.h"
#include "engine/storage/output_naming.h"
#include "engine/storage/path_text.h"
#include "engine/storage/system_error_text.h"

namespace morvesk {
namespace {

// The part files this process created and has neither published nor removed. Every
// removal of one happens under the lock, so that removing them all never races with a
// download giving up its name. Making or publishing one can take seconds (a name an
// antivirus holds is tried again), so it happens outside the lock, noted in `being_made`;
// removing them all waits for those.
struct OpenParts {
    std::mutex mutex;
    std::condition_variable made;
    std::map<const PartFile*, std::filesystem::path> parts;
    std::map<const PartFile*, std::filesystem::path> replaced;  // written aside by replace_head
    std::set<std::filesystem::path> being_made;
};

OpenParts& open_parts()
{
    // Never destroyed: a worker thread may still be in a download while the process exits.
    static OpenParts* const registry = new OpenParts;
    return *registry;
}

bool exists_without_following(const std::filesystem::path& path)
{
    return files::name_type(path) != std::filesystem::file_type::not_found;
}

Status failed(std::error_code error)
{
    return fail(system_error_text(error));
}

Status failed(std::errc error)
{
    return failed(std::make_error_code(error));
}

std::filesystem::path part_name(const std::filesystem::path& name)
{
    std::filesystem::path part = name;
    part += ".part";
    return part;
}

// Temporary files of a killed program (made where files cannot be made without a name)
// are looked for once per folder; a young one may be another program's in the making.
constexpr auto TEMPORARY_MIN_AGE = std::chrono::minutes(1);

void remove_abandoned_temporaries(const std::filesystem::path& folder)
{
    static std::mutex mutex;
    static std::set<std::filesystem::path> swept;
    {
        const std::lock_guard lock(mutex);
        if (!swept.insert(folder).second) {
            return;
        }
    }
    std::error_code error;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (std::filesystem::directory_iterator entry(folder.empty() ? "." : folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!name.starts_with(".morvesk-") || !name.ends_with(".tmp")) {
            continue;
        }
        std::error_code status;
        const auto written = std::filesystem::last_write_time(entry->path(), status);
        if (!status && now - written >= TEMPORARY_MIN_AGE) {
            files::remove_if_abandoned(entry->path());
        }
    }
}

// Something at the name, or a part file there that a live program holds; a part file left
// by a program that was killed is removed.
bool taken(const std::filesystem::path& name)
{
    const std::filesystem::path part = part_name(name);
    return exists_without_following(name) || (exists_without_following(part) && !files::remove_if_abandoned(part));
}

}  // namespace

PartFile::PartFile(std::filesystem::path wanted, Naming naming)
    : naming_(std::move(naming)), destination_(std::move(wanted))
{
}

bool PartFile::beside_taken(const std::filesystem::path& name) const
{
    for (const std::string& ending : naming_.beside) {
        const std::filesystem::path other = name.parent_path() / path_from_utf8(utf8_from_path(name.stem()) + ending);
        if (taken(other)) {
            return true;
        }
    }
    return false;
}

PartFile::~PartFile()
{
    (void)file_.close();
    OpenParts& registry = open_parts();
    const std::lock_guard lock(registry.mutex);
    if (registry.parts.erase(this) > 0) {
        files::remove_file(part_);
    }
    if (registry.replaced.erase(this) > 0) {
        files::remove_file(replaced_);
    }
}

Status PartFile::open()
{
    const std::filesystem::path wanted = destination_;
    OpenParts& registry = open_parts();
    remove_abandoned_temporaries(wanted.parent_path());
    // Bounded: a name the system reads differently from ours (cut short, say) would
    // otherwise be "taken" for ever.
    const int max_copies = naming_.numbered ? 1000 : 1;
    for (int copy = 1; copy <= max_copies; ++copy) {
        const std::filesystem::path name = numbered_name(wanted, copy);
        const std::filesystem::path part = part_name(name);
        {
            const std::lock_guard lock(registry.mutex);
            if (!registry.being_made.insert(part).second) {
                continue;  // another download of this process is making it
            }
        }
        auto made = files::create_new_file(part);
        // A part file left by a program that was killed takes nobody's name.
        if (!made && made.error().code == std::errc::file_exists && files::remove_if_abandoned(part)) {
            made = files::create_new_file(part);
        }
        // Checked only once the part file is ours: a run that publishes this name has held
        // its part file until then, so the name cannot appear after this check.
        const bool ours = made && !exists_without_following(name) && !beside_taken(name);
        if (made && !ours) {
            (void)made->close();
            files::remove_file(part);
        }
        const std::lock_guard lock(registry.mutex);
        registry.being_made.erase(part);
        registry.made.notify_all();
        if (!made && made.error().code != std::errc::file_exists) {
            return failed(made.error().code);
        }
        if (!ours) {
            continue;
        }
        file_ = std::move(*made);
        destination_ = name;
        part_ = part;
        registry.parts.emplace(this, part);
        return {};
    }
    return failed(std::errc::file_exists);
}

Status PartFile::write(std::string_view chunk)
{
    const files::FileResult<> written = files::write_all(file_, chunk);
    if (!written) {
        return failed(written.error().code);
    }
    written_ += chunk.size();
    return {};
}

Status PartFile::publish()
{
    if (!is_open()) {
        return failed(std::errc::bad_file_descriptor);
    }
    OpenParts& registry = open_parts();
    std::filesystem::path content;
    {
        const std::lock_guard lock(registry.mutex);
        if (registry.parts.count(this) == 0) {
            // Removed because the process is ending.
            return failed(std::errc::no_such_file_or_directory);
        }
        content = replaced_.empty() ? part_ : replaced_;
        registry.being_made.insert(content);
    }
    // Outside the lock: a name another program holds is tried again for seconds. Removing
    // every part file waits for it, as for one being made.
    const files::FileResult<> named = files::rename_without_replacing(content, destination_);
    {
        const std::lock_guard lock(registry.mutex);
        registry.being_made.erase(content);
        registry.made.notify_all();
        if (!named) {
            return failed(named.error().code);
        }
        if (registry.replaced.erase(this) > 0) {
            // The part file held the name until now.
            files::remove_file(part_);
        }
        registry.parts.erase(this);
    }
    // Every byte went out through write(), whose errors were seen; the file already has
    // its name, so a late close error changes nothing.
    (void)file_.close();
    return {};
}

Status PartFile::replace_head(std::string_view head, std::uint64_t replaced)
{
    if (!is_open() || !replaced_.empty()) {
        return failed(std::errc::bad_file_descriptor);
    }
    std::filesystem::path aside = part_;
    aside += ".new";
    OpenParts& registry = open_parts();
    files::FileHandle made;
    {
        const std::lock_guard lock(registry.mutex);
        if (registry.parts.count(this) == 0) {
            return failed(std::errc::no_such_file_or_directory);
        }
        registry.being_made.insert(aside);
    }
    auto created = files::create_new_file(aside);
    // Only the holder of the part file writes beside it: one there was left by a program
    // killed while tagging.
    if (!created && created.error().code == std::errc::file_exists && files::remove_if_abandoned(aside)) {
        created = files::create_new_file(aside);
    }
    {
        const std::lock_guard lock(registry.mutex);
        registry.being_made.erase(aside);
        registry.made.notify_all();
        if (!created) {
            return failed(created.error().code);
        }
        made = std::move(*created);
        if (registry.parts.count(this) == 0) {
            // Every part file was removed meanwhile: the process is ending.
            (void)made.close();
            files::remove_file(aside);
            return failed(std::errc::no_such_file_or_directory);
        }
        registry.replaced.emplace(this, aside);
    }
    const auto error_of = [](const files::FileResult<>& status) { return status ? std::error_code() : status.error().code; };
    std::error_code error = error_of(files::write_all(made, head));
    // Left unset: zeroing it cost more than the copy of a version's audio.
    constexpr std::size_t BUFFER_SIZE = 256 * 1024;
    const std::unique_ptr<char[]> buffer(new char[BUFFER_SIZE]);
    for (std::uint64_t at = replaced; !error;) {
        const auto got = files::read_at(file_, at, buffer.get(), BUFFER_SIZE);
        if (!got) {
            error = got.error().code;
            break;
        }
        if (*got == 0) {
            break;
        }
        error = error_of(files::write_all(made, std::string_view(buffer.get(), *got)));
        at += *got;
    }
    const std::error_code closed = error_of(made.close());
    if (!error) {
        error = closed;
    }
    const std::lock_guard lock(registry.mutex);
    if (error || registry.replaced.count(this) == 0) {
        if (registry.replaced.erase(this) > 0) {
            files::remove_file(aside);
        }
        return failed(error ? error : std::make_error_code(std::errc::no_such_file_or_directory));
    }
    replaced_ = aside;
    return {};
}

std::optional<std::string> PartFile::read(std::uint64_t offset, std::size_t max_bytes) const
{
    if (!is_open()) {
        return std::nullopt;
    }
    auto bytes = files::read_at(file_, offset, max_bytes);
    if (!bytes) {
        return std::nullopt;
    }
    return std::move(*bytes);
}

void remove_open_part_files() noexcept
{
    OpenParts& registry = open_parts();
    std::unique_lock lock(registry.mutex);
    // Bounded: a file being made is tried again for about two seconds at most.
    registry.made.wait_for(lock, std::chrono::seconds(10), [&] { return registry.being_made.empty(); });
    for (const auto& [file, part] : registry.parts) {
        files::remove_file(part);
    }
    for (const auto& [file, aside] : registry.replaced) {
        files::remove_file(aside);
    }
    registry.parts.clear();
    registry.replaced.clear();
}

}  // namespace morvesk
