#include "engine/storage/part_file.h"

#include <map>
#include <mutex>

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
    if (!close_descriptor()) {
        return false;
    }
    OpenParts& registry = open_parts();
    const std::lock_guard lock(registry.mutex);
    if (registry.parts.count(this) == 0) {
        // Removed because the process is ending.
        return fail(std::make_error_code(std::errc::no_such_file_or_directory));
    }
    if (const std::error_code error = native::rename_without_replacing(part_, destination_)) {
        return fail(error);
    }
    registry.parts.erase(this);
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
    registry.parts.clear();
}

}  // namespace morvesk
