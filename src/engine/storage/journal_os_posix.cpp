#include "engine/storage/journal_os.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace morvesk::journal_os {
namespace {

std::string errno_text(const std::filesystem::path& file)
{
    return std::string(std::strerror(errno)) + ": " + file.string();
}

int open_retrying(const std::filesystem::path& file, int flags)
{
    int descriptor = -1;
    do {
        descriptor = ::open(file.c_str(), flags | O_CLOEXEC, 0600);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

bool lock_retrying(int descriptor, int operation)
{
    int result = -1;
    do {
        result = ::flock(descriptor, operation);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// A new file's name is only durable once its folder is synced too.
void sync_folder(const std::filesystem::path& file)
{
    const int folder = open_retrying(file.parent_path().empty() ? "." : file.parent_path(), O_RDONLY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

}  // namespace

std::optional<FileLock> FileLock::acquire(const std::filesystem::path& file, std::string& error)
{
    const int descriptor = open_retrying(file, O_RDWR | O_CREAT);
    if (descriptor < 0) {
        error = errno_text(file);
        return std::nullopt;
    }
    if (!lock_retrying(descriptor, LOCK_EX)) {
        error = errno_text(file);
        ::close(descriptor);
        return std::nullopt;
    }
    return FileLock(descriptor);
}

bool is_held(const std::filesystem::path& file)
{
    const int descriptor = open_retrying(file, O_RDWR);
    if (descriptor < 0) {
        return errno != ENOENT;
    }
    const bool held = !lock_retrying(descriptor, LOCK_EX | LOCK_NB) && errno == EWOULDBLOCK;
    ::close(descriptor);
    return held;
}

void FileLock::release()
{
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));  // closing drops the lock
        handle_ = -1;
    }
}

std::optional<std::string> append_durably(const std::filesystem::path& file, std::string_view text)
{
    const bool existed = ::access(file.c_str(), F_OK) == 0;
    const int descriptor = open_retrying(file, O_WRONLY | O_APPEND | O_CREAT);
    if (descriptor < 0) {
        return errno_text(file);
    }
    while (!text.empty()) {
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            std::string reason = errno_text(file);
            ::close(descriptor);
            return reason;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::fsync(descriptor) != 0) {
        std::string reason = errno_text(file);
        ::close(descriptor);
        return reason;
    }
    ::close(descriptor);
    if (!existed) {
        sync_folder(file);
    }
    return std::nullopt;
}

std::optional<std::string> empty_durably(const std::filesystem::path& file)
{
    const int descriptor = open_retrying(file, O_WRONLY | O_TRUNC);
    if (descriptor < 0) {
        return errno == ENOENT ? std::nullopt : std::optional<std::string>(errno_text(file));
    }
    const bool synced = ::fsync(descriptor) == 0;
    std::optional<std::string> reason;
    if (!synced) {
        reason = errno_text(file);
    }
    ::close(descriptor);
    return reason;
}

}  // namespace morvesk::journal_os
