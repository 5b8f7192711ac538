#include "engine/storage/native_file.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvesk::native {
namespace {

std::error_code last_error()
{
    return {errno, std::generic_category()};
}

}  // namespace

int create_new_file(const std::filesystem::path& path, std::error_code& error)
{
    // Made and locked under a private name first, then named without replacing: a name
    // that exists unlocked would be taken for one left by a killed program and removed.
    static std::atomic<unsigned> made{0};
    constexpr int MAX_TRIES = 100;
    for (int attempt = 0; attempt < MAX_TRIES; ++attempt) {
        const std::filesystem::path aside =
            path.parent_path() / (".morvesk-" + std::to_string(::getpid()) + "-" + std::to_string(made++) + ".tmp");
        const int descriptor = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            if (errno == EEXIST) {
                continue;  // left by a killed program that had this process id
            }
            error = last_error();
            return -1;
        }
        // Held while open: the system drops it with the last descriptor, however the
        // process ends.
        ::flock(descriptor, LOCK_EX | LOCK_NB);
        if (const auto pause = pause_while_creating.load()) {
            pause();
        }
        error = rename_without_replacing(aside, path);
        if (error) {
            ::unlink(aside.c_str());
            ::close(descriptor);
            return -1;
        }
        return descriptor;
    }
    error = std::make_error_code(std::errc::file_exists);
    return -1;
}

std::error_code write_all(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return last_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::error_code close_file(int descriptor)
{
    return ::close(descriptor) == 0 ? std::error_code() : last_error();
}

std::error_code rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    // File systems without RENAME_NOREPLACE: link() refuses an existing name too.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return last_error();
    }
    if (::link(from.c_str(), to.c_str()) != 0) {
        return last_error();
    }
    ::unlink(from.c_str());
    return {};
}

std::error_code append_locked(const std::filesystem::path& path, std::string_view header, std::string_view row)
{
    // Non-blocking, so that a FIFO left in its place cannot hold the run at open().
    const int descriptor =
        ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        if (errno == ELOOP) {
            return std::make_error_code(std::errc::too_many_symbolic_link_levels);
        }
        return errno == EISDIR ? std::make_error_code(std::errc::invalid_argument) : last_error();
    }
    std::error_code error;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        error = last_error();
    } else if (!S_ISREG(status.st_mode)) {
        error = std::make_error_code(std::errc::invalid_argument);
    } else if (status.st_nlink > 1) {
        error = std::make_error_code(std::errc::too_many_links);
    } else {
        while (::flock(descriptor, LOCK_EX) != 0) {
            if (errno != EINTR) {
                error = last_error();
                break;
            }
        }
    }
    // The size is read under the lock: only one process finds the file empty.
    if (!error && ::fstat(descriptor, &status) != 0) {
        error = last_error();
    }
    if (!error) {
        std::string text;
        char last[2] = {};
        if (status.st_size == 0) {
            text = header;
        } else if (::pread(descriptor, last, 2, status.st_size - 2) != 2 || std::string_view(last, 2) != "\r\n") {
            text = "\r\n";
        }
        text += row;
        error = write_all(descriptor, text);
        if (error && ::ftruncate(descriptor, status.st_size) != 0) {
            // Cut short where it stopped; the next row still starts on a line of its own.
        }
    }
    const std::error_code closed = close_file(descriptor);  // also releases the lock
    return error ? error : closed;
}

void remove_file(const std::filesystem::path& path) noexcept
{
    ::unlink(path.c_str());
}

bool remove_if_abandoned(const std::filesystem::path& path) noexcept
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    struct stat opened {};
    struct stat named {};
    const bool abandoned = ::fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode) &&
                           ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 &&
                           ::lstat(path.c_str(), &named) == 0 && named.st_ino == opened.st_ino &&
                           named.st_dev == opened.st_dev;
    const bool removed = abandoned && ::unlink(path.c_str()) == 0;
    ::close(descriptor);
    return removed;
}

bool is_quota_exceeded(std::error_code error)
{
    return error == std::error_condition(EDQUOT, std::generic_category());
}

}  // namespace morvesk::native
