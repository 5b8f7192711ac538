#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/result.h"

// Every file call the program makes below std::filesystem; one leaf per platform.
namespace morvesk::files {

// Why a file call failed: the system's code, which callers classify (a name taken, a full
// disk, a link refused, nothing there), and the system's own words for a log line, with
// the file's name when the call was given one.
struct Failure {
    std::error_code code;
    std::string text;

    // Nothing at the name, or no folder above it.
    bool missing() const { return code == std::errc::no_such_file_or_directory; }
};

template <class T = void>
using FileResult = Result<T, Failure>;

// One open file, closed when its owner goes away: a descriptor or a HANDLE, by platform.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(std::intptr_t native) : native_(native) {}
    FileHandle(FileHandle&& other) noexcept : native_(std::exchange(other.native_, CLOSED)) {}
    FileHandle& operator=(FileHandle&& other) noexcept
    {
        if (this != &other) {
            (void)close();
            native_ = std::exchange(other.native_, CLOSED);
        }
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { (void)close(); }

    bool is_open() const { return native_ != CLOSED; }
    std::intptr_t native() const { return native_; }
    // Delayed write errors (a full disk on a network share) show up only here.
    FileResult<> close();

private:
    static constexpr std::intptr_t CLOSED = -1;  // -1 is INVALID_HANDLE_VALUE too
    std::intptr_t native_ = CLOSED;
};

// An exclusive lock on a file, held until the object goes away. The operating system
// drops it when the process dies, however it dies, so a lock never outlives its holder.
class FileLock {
public:
    // Waits for the lock at most `wait`, and no longer once `cancelled` says so; creates
    // the file when missing. Fails when the file is no regular file or cannot be opened or
    // locked in time (device_or_resource_busy), or when the wait was cancelled
    // (operation_canceled).
    static FileResult<FileLock> acquire(const std::filesystem::path& file, std::chrono::milliseconds wait,
                                    const std::function<bool()>& cancelled = {});

    FileLock(FileLock&& other) noexcept = default;
    FileLock& operator=(FileLock&& other) noexcept
    {
        if (this != &other) {
            release();
            handle_ = std::move(other.handle_);
        }
        return *this;
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { release(); }

private:
    explicit FileLock(FileHandle handle) : handle_(std::move(handle)) {}
    void release();

    FileHandle handle_;
};

// True when another open of the file holds its lock. A file that cannot be opened for
// another reason than being missing counts as held: better to wait than to take over.
bool is_held(const std::filesystem::path& file);

enum class Links { refuse, follow };

struct FileRead {
    std::string text;
    std::uint64_t size = 0;  // the whole file's
};

// Up to `max_bytes` of a regular file from `offset` on; a missing file reads as empty.
// Never waiting on a pipe or a device: anything but a regular file is a failure
// (invalid_argument), and so is a link (too_many_symbolic_link_levels) unless `links` says
// to follow it.
FileResult<FileRead> read_regular(const std::filesystem::path& file, std::uint64_t offset, std::uint64_t max_bytes,
                                  Links links = Links::refuse);

// Appends the text and forces it to the disk before returning; creates the file (only the
// user may read it) when missing. Only a regular file, never through a link.
FileResult<> append_durably(const std::filesystem::path& file, std::string_view text);

// Empties the regular file (never through a link) and forces that to the disk; a missing
// file is already empty.
FileResult<> empty_durably(const std::filesystem::path& file);

// Puts `text` in place of the file's contents in one step: written to a new file beside
// it (only the user may read it), forced to the disk, then renamed over it, so that
// readers see the old file or the new one, never a part. The folder must exist.
FileResult<> replace_durably(const std::filesystem::path& file, std::string_view text);

// Opens a new file for writing (and reading back); fails with file_exists when anything is at `path`, a link
// included, so that nothing is ever written through a link or into another's file. The
// file counts as in use from the moment the name appears until the handle is closed (see
// remove_if_abandoned).
FileResult<FileHandle> create_new_file(const std::filesystem::path& path);

// Tests only: called inside create_new_file at the moment another program looking at
// the name could do most harm (the file made, its name not yet given on POSIX).
inline std::atomic<void (*)()> pause_while_creating{nullptr};
// Tests only: told the name create_new_file just gave a file, before it returns.
inline std::atomic<void (*)(const std::filesystem::path&)> after_naming{nullptr};
// Tests only: called inside rename_without_replacing before the name moves (on Windows
// the move is tried again for about two seconds while another program holds the file).
inline std::atomic<void (*)()> pause_while_renaming{nullptr};

FileResult<> write_all(const FileHandle& file, std::string_view bytes);

// Up to `max_bytes` of an open file from `offset` on, fewer at its end; leaves where the
// next write_all goes as it was.
FileResult<std::string> read_at(const FileHandle& file, std::uint64_t offset, std::size_t max_bytes);
// The same into `into`; gives how many bytes it holds.
FileResult<std::size_t> read_at(const FileHandle& file, std::uint64_t offset, char* into, std::size_t max_bytes);

// Gives `from` the name `to`, failing with file_exists rather than replacing a file there.
FileResult<> rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Appends `row` (lines ended in CR LF) to the file at `path`, creating it when missing,
// under an exclusive lock that other processes appending the same way wait for, and
// writes `header` first when the file is empty. The row takes the line ends of the file's
// first line and starts on a line of its own, and a row not written whole is taken back:
// the file is cut to where it began. Never writes through a link, into a file with other
// names (a hard link) nor into anything but a regular file (fails with
// too_many_symbolic_link_levels, too_many_links or invalid_argument); when `required_start`
// is given, never into a file that does not start with it, a byte-order mark aside (fails
// with bad_message).
FileResult<> append_locked(const std::filesystem::path& path, std::string_view header, std::string_view row,
                           std::string_view required_start = {});

// As append_locked, with the row chosen under the lock: `choose` is given the file's last
// `tail_bytes` (all of it when shorter) and gives what to append (nothing leaves the file
// as it was); `then` runs once that is done, still under the lock.
FileResult<> append_locked_choosing(const std::filesystem::path& path, std::string_view header,
                                    const std::function<std::string(std::string_view tail)>& choose,
                                    const std::function<void()>& then, std::string_view required_start,
                                    std::uint64_t tail_bytes);

// Runs `work` under the lock append_locked takes on the list at `path`, waiting at most
// `wait` for it, while another program holds the list with writing denied: the list is
// opened for reading alone, which such a program allows, and not written.
FileResult<> while_list_locked(const std::filesystem::path& path, std::chrono::milliseconds wait,
                               const std::function<FileResult<>()>& work);

// Tests only: a list this names is refused by append_locked as a file another program
// holds with writing denied is (a spreadsheet with the catalogue open on Windows), on any
// platform.
inline std::atomic<bool (*)(const std::filesystem::path&)> held_by_another_program{nullptr};

void remove_file(const std::filesystem::path& path) noexcept;

// Makes the folder and the folders above it that are missing; a folder already there is
// no failure.
FileResult<> create_folders(const std::filesystem::path& folder);

// What the folder holds, each as the folder's path joined with its name: those listed
// before a failure, nothing when it cannot be read.
std::vector<std::filesystem::path> folder_entries(const std::filesystem::path& folder);

// The path with every link followed and every "." and ".." resolved; fails when nothing is
// there.
FileResult<std::filesystem::path> real_path(const std::filesystem::path& path);

// What stands at the name itself, a link not followed: not_found when nothing, none when
// the system cannot tell.
std::filesystem::file_type name_type(const std::filesystem::path& path);

// Removes a regular file made by create_new_file that no process has open any more (left
// by a program that was killed); true when it did.
bool remove_if_abandoned(const std::filesystem::path& path) noexcept;

bool is_quota_exceeded(std::error_code error);

// True when the failure is another program holding the file open with writing denied (a
// spreadsheet with the catalogue open), for longer than append_locked waits.
bool is_held_elsewhere(std::error_code error);

// The system's own text for a failure, as UTF-8.
std::string system_message(std::error_code error);

}  // namespace morvesk::files
