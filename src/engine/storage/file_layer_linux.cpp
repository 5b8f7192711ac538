// Linux: flock for locks (dropped with the last descriptor, however the process ends),
// fsync of the file and of its folder for durability, renameat2 for naming without
// replacing.
#include "engine/storage/file_layer.h"
#include "engine/storage/file_layer_leaf.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <random>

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

std::string errno_text(const std::filesystem::path& file)
{
    return last_error().message() + ": " + file.string();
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

// Opened without waiting on a pipe (O_NONBLOCK), and unless told otherwise without
// following a link (ELOOP); then only a regular file is taken.
Result<FileHandle> open_regular(const std::filesystem::path& file, int flags, Links links = Links::refuse,
                                bool* missing = nullptr)
{
    FileHandle opened =
        open_retrying(file, flags | O_NONBLOCK | O_NOCTTY | (links == Links::refuse ? O_NOFOLLOW : 0));
    if (!opened.is_open()) {
        if (missing != nullptr) {
            *missing = errno == ENOENT;
        }
        return fail(errno == ELOOP ? "es un enlace, no un archivo: " + file.string() : errno_text(file));
    }
    struct stat status {};
    if (::fstat(descriptor(opened), &status) != 0) {
        return fail(errno_text(file));
    }
    if (!S_ISREG(status.st_mode)) {
        return fail("no es un archivo normal: " + file.string());
    }
    return opened;
}

bool lock_retrying(const FileHandle& file, int operation)
{
    int result = -1;
    do {
        result = ::flock(descriptor(file), operation);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// A new name is only durable once its folder is synced too.
void sync_folder(const std::filesystem::path& file)
{
    const FileHandle folder = open_retrying(file.parent_path().empty() ? "." : file.parent_path(), O_RDONLY);
    if (folder.is_open()) {
        ::fsync(descriptor(folder));
    }
}

Status write_then_sync(const FileHandle& file, std::string_view text, const std::filesystem::path& name)
{
    if (const IoStatus written = write_all(file, text); !written) {
        return fail(written.error().message() + ": " + name.string());
    }
    if (::fsync(descriptor(file)) != 0) {
        return fail(errno_text(name));
    }
    return {};
}

}  // namespace

IoStatus FileHandle::close()
{
    if (!is_open()) {
        return {};
    }
    const int closed = ::close(static_cast<int>(std::exchange(native_, CLOSED)));
    return closed == 0 ? IoStatus() : IoStatus(fail(last_error()));
}

Result<FileHandle> leaf::open_lock_file(const std::filesystem::path& file)
{
    return open_regular(file, O_RDWR | O_CREAT);
}

Result<leaf::LockTry> leaf::try_lock(const FileHandle& handle, const std::filesystem::path& file)
{
    if (lock_retrying(handle, LOCK_EX | LOCK_NB)) return LockTry::taken;
    if (errno == EWOULDBLOCK) return LockTry::held;
    return fail(errno_text(file));
}

void FileLock::release()
{
    (void)handle_.close();  // closing drops the lock
}

bool is_held(const std::filesystem::path& file)
{
    const FileHandle opened = open_retrying(file, O_RDWR | O_NOFOLLOW | O_NONBLOCK);
    if (!opened.is_open()) {
        return errno != ENOENT;
    }
    return !lock_retrying(opened, LOCK_EX | LOCK_NB) && errno == EWOULDBLOCK;
}

Result<FileRead> read_regular(const std::filesystem::path& file, std::uint64_t offset, std::uint64_t max_bytes,
                              Links links)
{
    bool missing = false;
    const Result<FileHandle> opened = open_regular(file, O_RDONLY, links, &missing);
    if (!opened) {
        return missing ? Result<FileRead>(FileRead{}) : fail(opened.error());
    }
    struct stat status {};
    if (::fstat(descriptor(*opened), &status) != 0) {
        return fail(errno_text(file));
    }
    FileRead read;
    read.size = static_cast<std::uint64_t>(status.st_size);
    if (offset >= read.size) {
        return read;
    }
    read.text.resize(static_cast<std::size_t>(std::min(read.size - offset, max_bytes)));
    std::size_t filled = 0;
    while (filled < read.text.size()) {
        const ssize_t got = ::pread(descriptor(*opened), read.text.data() + filled, read.text.size() - filled,
                                    static_cast<off_t>(offset + filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return fail(errno_text(file));
        }
        if (got == 0) {
            break;  // shortened meanwhile
        }
        filled += static_cast<std::size_t>(got);
    }
    read.text.resize(filled);
    return read;
}

Status append_durably(const std::filesystem::path& file, std::string_view text)
{
    const bool existed = ::access(file.c_str(), F_OK) == 0;
    const Result<FileHandle> opened = open_regular(file, O_WRONLY | O_APPEND | O_CREAT);
    if (!opened) {
        return fail(opened.error());
    }
    if (Status synced = write_then_sync(*opened, text, file); !synced) {
        return synced;
    }
    if (!existed) {
        sync_folder(file);
    }
    return {};
}

Status empty_durably(const std::filesystem::path& file)
{
    // Checked before truncating: O_TRUNC on a link would empty another file.
    bool missing = false;
    const Result<FileHandle> opened = open_regular(file, O_WRONLY, Links::refuse, &missing);
    if (!opened) {
        return missing ? Status() : Status(fail(opened.error()));
    }
    if (::ftruncate(descriptor(*opened), 0) != 0 || ::fsync(descriptor(*opened)) != 0) {
        return fail(errno_text(file));
    }
    return {};
}

Status replace_durably(const std::filesystem::path& file, std::string_view text)
{
    // A name of its own, made new: two programs replacing the file at once never write
    // into one temporary file.
    std::random_device random;
    std::filesystem::path beside;
    FileHandle made;
    for (int attempt = 0; attempt < 100 && !made.is_open(); ++attempt) {
        beside = file;
        beside += ".tmp-" + std::to_string(random());
        made = open_retrying(beside, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
        if (!made.is_open() && errno != EEXIST) {
            return fail(errno_text(file.parent_path()));
        }
    }
    if (!made.is_open()) {
        return fail(errno_text(file.parent_path()));
    }
    Status written = write_then_sync(made, text, file);
    if (written) {
        if (const IoStatus closed = made.close(); !closed) {
            written = fail(closed.error().message() + ": " + file.string());
        }
    }
    if (written && ::rename(beside.c_str(), file.c_str()) != 0) {
        written = fail(errno_text(file));
    }
    if (!written) {
        ::unlink(beside.c_str());
        return written;
    }
    sync_folder(file);
    return {};
}

// Made without a name and locked, then linked under the name without replacing: a kill
// at any point leaves nothing behind. Nothing when the file system (or a missing /proc)
// does not allow it.
std::optional<Result<FileHandle, std::error_code>> create_unnamed_file(const std::filesystem::path& path)
{
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    FileHandle file = open_retrying(folder, O_TMPFILE | O_RDWR, 0666);
    if (!file.is_open()) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            return std::nullopt;
        }
        return fail(last_error());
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
        return fail(last_error());
    }
    if (const auto named = after_naming.load()) {
        named(path);
    }
    return Result<FileHandle, std::error_code>(std::move(file));
}

Result<FileHandle, std::error_code> create_new_file(const std::filesystem::path& path)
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
            return fail(last_error());
        }
        // Held while open: the system drops it with the last descriptor, however the
        // process ends.
        ::flock(descriptor(file), LOCK_EX | LOCK_NB);
        if (const auto pause = pause_while_creating.load()) {
            pause();
        }
        if (const IoStatus named = rename_without_replacing(aside, path); !named) {
            ::unlink(aside.c_str());
            return fail(named.error());
        }
        if (const auto named = after_naming.load()) {
            named(path);
        }
        return file;
    }
    return fail(std::make_error_code(std::errc::file_exists));
}

IoStatus write_all(const FileHandle& file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor(file), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(last_error());
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<std::size_t, std::error_code> read_at(const FileHandle& file, std::uint64_t offset, char* into,
                                             std::size_t max_bytes)
{
    std::size_t filled = 0;
    while (filled < max_bytes) {
        const ssize_t got =
            ::pread(descriptor(file), into + filled, max_bytes - filled, static_cast<off_t>(offset + filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return fail(last_error());
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

IoStatus rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    // File systems without RENAME_NOREPLACE: link() refuses an existing name too.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return fail(last_error());
    }
    if (::link(from.c_str(), to.c_str()) != 0) {
        return fail(last_error());
    }
    ::unlink(from.c_str());
    return {};
}

IoStatus append_locked(const std::filesystem::path& path, std::string_view header, std::string_view row,
                       std::string_view required_start)
{
    // Non-blocking, so that a FIFO left in its place cannot hold the run at open().
    FileHandle file = open_retrying(path, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (!file.is_open()) {
        if (errno == ELOOP) {
            return fail(std::make_error_code(std::errc::too_many_symbolic_link_levels));
        }
        return fail(errno == EISDIR ? std::make_error_code(std::errc::invalid_argument) : last_error());
    }
    std::error_code error;
    struct stat status {};
    if (::fstat(descriptor(file), &status) != 0) {
        error = last_error();
    } else if (!S_ISREG(status.st_mode)) {
        error = std::make_error_code(std::errc::invalid_argument);
    } else if (status.st_nlink > 1) {
        error = std::make_error_code(std::errc::too_many_links);
    } else if (!lock_retrying(file, LOCK_EX)) {
        error = last_error();
    }
    // The size is read under the lock: only one process finds the file empty.
    if (!error && ::fstat(descriptor(file), &status) != 0) {
        error = last_error();
    }
    std::string text;
    if (!error) {
        char start[APPEND_START_BYTES] = {};
        char last[2] = {};
        const auto size = static_cast<std::uint64_t>(status.st_size);
        const ssize_t start_read = ::pread(descriptor(file), start, std::min<std::uint64_t>(size, sizeof start), 0);
        const ssize_t last_read = size >= 2 ? ::pread(descriptor(file), last, 2, status.st_size - 2) : 0;
        auto made = appended_text(size, std::string_view(start, start_read > 0 ? start_read : 0),
                                  std::string_view(last, last_read > 0 ? last_read : 0), header, row, required_start);
        if (made) {
            text = std::move(*made);
        } else {
            error = made.error();
        }
    }
    if (!error) {
        if (const IoStatus written = write_all(file, text); !written) {
            error = written.error();
            if (::ftruncate(descriptor(file), status.st_size) != 0) {
                // Cut short where it stopped; the next row still starts on a line of its own.
            }
        }
    }
    const IoStatus closed = file.close();  // also releases the lock
    if (error) {
        return fail(error);
    }
    return closed;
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

// Advisory locks only: another program never keeps this one from writing.
bool is_held_elsewhere(std::error_code)
{
    return false;
}

}  // namespace morvesk::files
