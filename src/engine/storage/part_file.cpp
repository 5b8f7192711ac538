#include "engine/storage/part_file.h"

#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "engine/storage/native_file.h"
#include "engine/storage/output_naming.h"
#include "engine/storage/system_error_text.h"

namespace morvesk {
namespace {

// The part files this process created and has neither published nor removed. Every
// create, rename and removal of one happens under the lock, so that removing them all
// never races with a download taking or giving up its name.
struct OpenParts {
    std::mutex mutex;
    std::map<const PartFile*, std::filesystem::path> parts;
    std::map<const PartFile*, std::filesystem::path> replaced;  // written aside by replace_head
};

OpenParts& open_parts()
{
    // Never destroyed: a worker thread may still be in a download while the process exits.
    static OpenParts* const registry = new OpenParts;
    return *registry;
}

bool exists_without_following(const std::filesystem::path& path)
{
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    return status.type() != std::filesystem::file_type::not_found;
}

std::filesystem::path part_name(const std::filesystem::path& name)
{
    std::filesystem::path part = name;
    part += ".part";
    return part;
}

}  // namespace

PartFile::PartFile(std::filesystem::path wanted) : destination_(std::move(wanted)) {}

PartFile::~PartFile()
{
    close_descriptor();
    OpenParts& registry = open_parts();
    const std::lock_guard lock(registry.mutex);
    if (registry.parts.erase(this) > 0) {
        native::remove_file(part_);
    }
    if (registry.replaced.erase(this) > 0) {
        native::remove_file(replaced_);
    }
}

bool PartFile::open()
{
    const std::filesystem::path wanted = destination_;
    OpenParts& registry = open_parts();
    // Bounded: a name the system reads differently from ours (cut short, say) would
    // otherwise be "taken" for ever.
    constexpr int MAX_COPIES = 1000;
    for (int copy = 1; copy <= MAX_COPIES; ++copy) {
        const std::filesystem::path name = numbered_name(wanted, copy);
        const std::filesystem::path part = part_name(name);
        const std::lock_guard lock(registry.mutex);
        std::error_code error;
        int descriptor = native::create_new_file(part, error);
        // A part file left by a program that was killed takes nobody's name.
        if (error == std::errc::file_exists && native::remove_if_abandoned(part)) {
            descriptor = native::create_new_file(part, error);
        }
        if (error == std::errc::file_exists) {
            continue;
        }
        if (error) {
            return fail(error);
        }
        // Checked only once the part file is ours: a run that publishes this name has held
        // its part file until then, so the name cannot appear after this check.
        if (exists_without_following(name)) {
            native::close_file(descriptor);
            native::remove_file(part);
            continue;
        }
        descriptor_ = descriptor;
        destination_ = name;
        part_ = part;
        registry.parts.emplace(this, part);
        return true;
    }
    return fail(std::make_error_code(std::errc::file_exists));
}

bool PartFile::write(std::string_view chunk)
{
    const std::error_code error = native::write_all(descriptor_, chunk);
    return !error || fail(error);
}

bool PartFile::publish()
{
    if (!is_open()) {
        return fail(std::make_error_code(std::errc::bad_file_descriptor));
    }
    OpenParts& registry = open_parts();
    {
        const std::lock_guard lock(registry.mutex);
        if (registry.parts.count(this) == 0) {
            // Removed because the process is ending.
            return fail(std::make_error_code(std::errc::no_such_file_or_directory));
        }
        if (const std::error_code error = native::rename_without_replacing(content(), destination_)) {
            return fail(error);
        }
        if (registry.replaced.erase(this) > 0) {
            // The part file held the name until now.
            native::remove_file(part_);
        }
        registry.parts.erase(this);
    }
    // Every byte went out through write(), whose errors were seen; the file already has
    // its name, so a late close error changes nothing.
    close_descriptor();
    return true;
}

bool PartFile::replace_head(std::string_view head, std::uint64_t replaced)
{
    if (!is_open() || !replaced_.empty()) {
        return false;
    }
    std::filesystem::path aside = part_;
    aside += ".new";
    OpenParts& registry = open_parts();
    int descriptor = -1;
    {
        const std::lock_guard lock(registry.mutex);
        if (registry.parts.count(this) == 0) {
            return fail(std::make_error_code(std::errc::no_such_file_or_directory));
        }
        std::error_code error;
        descriptor = native::create_new_file(aside, error);
        // Only the holder of the part file writes beside it: one there was left by a
        // program killed while tagging.
        if (error == std::errc::file_exists && native::remove_if_abandoned(aside)) {
            descriptor = native::create_new_file(aside, error);
        }
        if (error) {
            return fail(error);
        }
        registry.replaced.emplace(this, aside);
    }
    std::error_code error = native::write_all(descriptor, head);
    std::ifstream source(part_, std::ios::binary);
    source.seekg(static_cast<std::streamoff>(replaced));
    if (!error && !source) {
        error = std::make_error_code(std::errc::io_error);
    }
    std::vector<char> buffer(256 * 1024);
    while (!error && source) {
        source.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        error = native::write_all(descriptor, std::string_view(buffer.data(), static_cast<std::size_t>(source.gcount())));
    }
    if (!error && source.bad()) {
        error = std::make_error_code(std::errc::io_error);
    }
    const std::error_code closed = native::close_file(descriptor);
    if (!error) {
        error = closed;
    }
    const std::lock_guard lock(registry.mutex);
    if (error || registry.replaced.count(this) == 0) {
        if (registry.replaced.erase(this) > 0) {
            native::remove_file(aside);
        }
        return fail(error ? error : std::make_error_code(std::errc::no_such_file_or_directory));
    }
    replaced_ = aside;
    return true;
}

std::string PartFile::error() const
{
    return system_error_text(error_);
}

bool PartFile::fail(std::error_code error)
{
    error_ = error;
    return false;
}

bool PartFile::close_descriptor()
{
    if (descriptor_ < 0) {
        return true;
    }
    const std::error_code error = native::close_file(descriptor_);
    descriptor_ = -1;
    return !error || fail(error);
}

void remove_open_part_files() noexcept
{
    OpenParts& registry = open_parts();
    const std::lock_guard lock(registry.mutex);
    for (const auto& [file, part] : registry.parts) {
        native::remove_file(part);
    }
    for (const auto& [file, aside] : registry.replaced) {
        native::remove_file(aside);
    }
    registry.parts.clear();
    registry.replaced.clear();
}

}  // namespace morvesk
