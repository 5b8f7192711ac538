#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace morvesk::journal_os {

// An exclusive lock on a file, held until the object goes away. The operating system
// drops it when the process dies, however it dies, so a lock never outlives its holder.
class FileLock {
public:
    // Waits for the lock at most `wait`, and no longer once `cancelled` says so; creates
    // the file when missing. Nothing, with `error` set, when the file is no regular file
    // or cannot be opened or locked in time.
    static std::optional<FileLock> acquire(const std::filesystem::path& file, std::string& error,
                                           std::chrono::milliseconds wait,
                                           const std::function<bool()>& cancelled = {});

    FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
    FileLock& operator=(FileLock&& other) noexcept
    {
        if (this != &other) {
            release();
            handle_ = std::exchange(other.handle_, -1);
        }
        return *this;
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { release(); }

private:
    explicit FileLock(long long handle) : handle_(handle) {}
    void release();

    long long handle_ = -1;  // a descriptor or a HANDLE, by platform
};

// True when another open of the file holds its lock. A file that cannot be opened for
// another reason than being missing counts as held: better to wait than to take over.
bool is_held(const std::filesystem::path& file);

struct FileRead {
    std::string text;
    std::uint64_t size = 0;  // the whole file's
    std::optional<std::string> error;
};

// Up to `max_bytes` of a regular file from `offset` on; a missing file reads as empty.
// Never through a link, and never waiting on a pipe or a device: anything but a regular
// file is an error.
FileRead read_regular(const std::filesystem::path& file, std::uint64_t offset, std::uint64_t max_bytes);

// Appends the text and forces it to the disk before returning; creates the file (only the
// user may read it) when missing. Only a regular file, never through a link. Nothing on
// success, else the reason.
std::optional<std::string> append_durably(const std::filesystem::path& file, std::string_view text);

// Empties the regular file (never through a link) and forces that to the disk. Nothing on
// success, else the reason.
std::optional<std::string> empty_durably(const std::filesystem::path& file);

}  // namespace morvesk::journal_os
