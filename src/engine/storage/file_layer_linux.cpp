// Linux: flock for locks (dropped with the last descriptor, however the process ends),
// fsync of the file and of its folder for durability, renameat2 for naming without
// replacing.
#include "engine/storage/file_layer.h"
#include "engine/storage/file_layer_leaf.h"

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvesk::files {
namespace {

std::error_code last_error()
{
    return {errno, std::generic_category()};
}

// The failure errno holds, in the system's words.
Failure last_failure()
{
    const std::error_code code = last_error();
    return {code, code.message()};
}

int descriptor(const FileHandle& file)
{
    return static_cast<int>(file.native());
}

FileHandle open_retrying(const std::filesystem::path& file, int flags, mode_t mode = 0600)
{
    int opened = -1;
    do {
        opened = ::open(file.c_str(), flags | O_CLOEXEC, mode);
    } while (opened < 0 && errno == EINTR);
    return FileHandle(opened);
}

bool lock_retrying(const FileHandle& file, int operation)
{
    int result = -1;
    do {
        result = ::flock(descriptor(file), operation);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

FileResult<> done_or_failure(bool done)
{
    return done ? FileResult<>() : FileResult<>(fail(last_failure()));
}

}  // namespace

FileResult<> FileHandle::close()
{
    if (!is_open()) {
        return {};
    }
    return done_or_failure(::close(static_cast<int>(std::exchange(native_, CLOSED))) == 0);
}

// Opened without waiting on a pipe (O_NONBLOCK), and unless told otherwise without
// following a link (ELOOP); then only a regular file is taken.
FileResult<FileHandle> leaf::open_regular(const std::filesystem::path& file, Use use, Links links)
{
    int flags = O_NONBLOCK | O_NOCTTY | (links == Links::refuse ? O_NOFOLLOW : 0);
    mode_t mode = 0600;
    switch (use) {
    case Use::read:
        flags |= O_RDONLY;
        break;
    case Use::probe:
        flags |= O_RDWR;
        break;
    case Use::lock:
        flags |= O_RDWR | O_CREAT;
        break;
    case Use::add:
        flags |= O_WRONLY | O_APPEND | O_CREAT;
        break;
    case Use::empty:
        flags |= O_WRONLY;
        break;
    case Use::list:
        flags |= O_RDWR | O_APPEND | O_CREAT;
        mode = 0666;
        break;
    }
    FileHandle opened = open_retrying(file, flags, mode);
    if (!opened.is_open()) {
        return fail(errno == ELOOP ? link_refused() : last_failure());
    }
    struct stat status {};
    if (::fstat(descriptor(opened), &status) != 0) {
        return fail(last_failure());
    }
    if (!S_ISREG(status.st_mode)) {
        return fail(not_regular());
    }
    return opened;
}

FileResult<FileHandle> leaf::create_private(const std::filesystem::path& file)
{
    FileHandle made = open_retrying(file, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (!made.is_open()) {
        return fail(last_failure());
    }
    return made;
}

FileResult<std::uint64_t> leaf::size(const FileHandle& file)
{
    struct stat status {};
    if (::fstat(descriptor(file), &status) != 0) {
        return fail(last_failure());
    }
    return static_cast<std::uint64_t>(status.st_size);
}

FileResult<std::uint64_t> leaf::names(const FileHandle& file)
{
    struct stat status {};
    if (::fstat(descriptor(file), &status) != 0) {
        return fail(last_failure());
    }
    return static_cast<std::uint64_t>(status.st_nlink);
}

FileResult<leaf::LockTry> leaf::lock(const FileHandle& file, Wait wait)
{
    if (lock_retrying(file, wait == Wait::no ? LOCK_EX | LOCK_NB : LOCK_EX)) return LockTry::taken;
    if (errno == EWOULDBLOCK) return LockTry::held;
    return fail(last_failure());
}

void leaf::unlock(const FileHandle& file)
{
    lock_retrying(file, LOCK_UN);
}

FileResult<> leaf::move_to(const FileHandle& file, std::uint64_t offset)
{
    return done_or_failure(::lseek(descriptor(file), static_cast<off_t>(offset), SEEK_SET) >= 0);
}

FileResult<> leaf::cut(const FileHandle& file, std::uint64_t size)
{
    return done_or_failure(::ftruncate(descriptor(file), static_cast<off_t>(size)) == 0);
}

FileResult<> leaf::sync(const FileHandle& file)
{
    return done_or_failure(::fsync(descriptor(file)) == 0);
}

// A new name is only durable once its folder is synced too.
void leaf::sync_folder(const std::filesystem::path& file)
{
    const FileHandle folder = open_retrying(file.parent_path().empty() ? "." : file.parent_path(), O_RDONLY);
    if (folder.is_open()) {
        ::fsync(descriptor(folder));
    }
}

FileResult<> leaf::replace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    return done_or_failure(::rename(from.c_str(), to.c_str()) == 0);
}

// Made without a name and locked, then linked under the name without replacing: a kill
// at any point leaves nothing behind. Nothing when the file system (or a missing /proc)
// does not allow it.
std::optional<FileResult<FileHandle>> create_unnamed_file(const std::filesystem::path& path)
{
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    FileHandle file = open_retrying(folder, O_TMPFILE | O_RDWR, 0666);
    if (!file.is_open()) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            return std::nullopt;
        }
        return fail(last_failure());
    }
    ::flock(descriptor(file), LOCK_EX | LOCK_NB);
    if (const auto pause = pause_while_creating.load()) {
        pause();
    }
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor(file));
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        if (errno == ENOENT) {
            return std::nullopt;  // no /proc: the folder itself was just opened
        }
        return fail(last_failure());
    }
    if (const auto named = after_naming.load()) {
        named(path);
    }
    return FileResult<FileHandle>(std::move(file));
}

FileResult<FileHandle> create_new_file(const std::filesystem::path& path)
{
    if (auto made = create_unnamed_file(path)) {
        return std::move(*made);
    }
    // Made and locked under a private name first, then named without replacing: a name
    // that exists unlocked would be taken for one left by a killed program and removed.
    static std::atomic<unsigned> made{0};
    constexpr int MAX_TRIES = 100;
    for (int attempt = 0; attempt < MAX_TRIES; ++attempt) {
        const std::filesystem::path aside =
            path.parent_path() / (".morvesk-" + std::to_string(::getpid()) + "-" + std::to_string(made++) + ".tmp");
        FileHandle file = open_retrying(aside, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (!file.is_open()) {
            if (errno == EEXIST) {
                continue;  // left by a killed program that had this process id
            }
            return fail(last_failure());
        }
        // Held while open: the system drops it with the last descriptor, however the
        // process ends.
        ::flock(descriptor(file), LOCK_EX | LOCK_NB);
        if (const auto pause = pause_while_creating.load()) {
            pause();
        }
        if (const FileResult<> named = rename_without_replacing(aside, path); !named) {
            ::unlink(aside.c_str());
            return fail(named.error());
        }
        if (const auto named = after_naming.load()) {
            named(path);
        }
        return file;
    }
    return fail(leaf::refused(std::errc::file_exists, std::make_error_code(std::errc::file_exists).message()));
}

FileResult<> write_all(const FileHandle& file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor(file), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(last_failure());
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

FileResult<std::size_t> read_at(const FileHandle& file, std::uint64_t offset, char* into, std::size_t max_bytes)
{
    std::size_t filled = 0;
    while (filled < max_bytes) {
        const ssize_t got =
            ::pread(descriptor(file), into + filled, max_bytes - filled, static_cast<off_t>(offset + filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return fail(last_failure());
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

FileResult<> rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (const auto pause = pause_while_renaming.load()) {
        pause();
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    // File systems without RENAME_NOREPLACE: link() refuses an existing name too.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return fail(last_failure());
    }
    if (::link(from.c_str(), to.c_str()) != 0) {
        return fail(last_failure());
    }
    ::unlink(from.c_str());
    return {};
}

void remove_file(const std::filesystem::path& path) noexcept
{
    ::unlink(path.c_str());
}

bool remove_if_abandoned(const std::filesystem::path& path) noexcept
{
    const FileHandle file = open_retrying(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (!file.is_open()) {
        return false;
    }
    struct stat opened {};
    struct stat named {};
    const bool abandoned = ::fstat(descriptor(file), &opened) == 0 && S_ISREG(opened.st_mode) &&
                           ::flock(descriptor(file), LOCK_EX | LOCK_NB) == 0 &&
                           ::lstat(path.c_str(), &named) == 0 && named.st_ino == opened.st_ino &&
                           named.st_dev == opened.st_dev;
    return abandoned && ::unlink(path.c_str()) == 0;
}

bool is_quota_exceeded(std::error_code error)
{
    return error == std::error_condition(EDQUOT, std::generic_category());
}

std::string system_message(std::error_code error)
{
    return error.message();
}

// Advisory locks only: another program keeps this one from writing only into a program
// being run ("text file busy"), which a list never is but in a test's stand-in.
Failure leaf::held_by_another()
{
    const std::error_code code = std::make_error_code(std::errc::text_file_busy);
    return {code, code.message()};
}

bool is_held_elsewhere(std::error_code error)
{
    return error == std::errc::text_file_busy;
}

}  // namespace morvesk::files
