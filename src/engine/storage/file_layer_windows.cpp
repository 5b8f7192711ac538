// Windows: wide names; LockFileEx on one byte far past the data stands in for flock (the system drops
// the lock with the handle, also when the process dies), FlushFileBuffers for fsync, and
// MoveFileExW, which refuses an existing name unless told to replace it, for rename.
#include "engine/storage/file_layer.h"
#include "engine/storage/file_layer_leaf.h"

#include <climits>

#include <windows.h>

#include "engine/storage/briefly_held_windows.h"
#include "engine/storage/reparse_tag.h"
#include "engine/text/wide_text.h"

namespace morvesk::files {
namespace {

// ERROR_DISK_QUOTA_EXCEEDED; MinGW's headers lack the name.
constexpr int DISK_QUOTA_EXCEEDED = 1295;
// FileDispositionInfoEx and its record (Windows 10 1607 and later), declared here: the SDK
// headers declare them only above the Windows version this build targets, and MinGW's
// hide the class behind a test no _WIN32_WINNT value passes.
constexpr auto DISPOSITION_INFO_EX = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
struct DispositionInfoEx {
    DWORD flags;
};
constexpr DWORD DISPOSITION_DELETE = 0x1;
constexpr DWORD DISPOSITION_POSIX_SEMANTICS = 0x2;

// Absolute paths near the old 260-character limit in the form that has none (\\?\):
// longPathAware lifts it only where the machine's LongPathsEnabled is set. That form skips
// the system's clean-up of the name, so it is given a clean one.
std::wstring native(const std::filesystem::path& path)
{
    constexpr std::size_t SHORT_ENOUGH = 240;  // a folder's own limit is 248
    const std::wstring& text = path.native();
    if (text.size() < SHORT_ENOUGH || !path.is_absolute() || text.starts_with(L"\\\\?\\")) return text;
    std::wstring clean = path.lexically_normal().make_preferred().native();
    if (clean.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + clean.substr(2);  // \\server\share
    return L"\\\\?\\" + clean;
}

HANDLE raw(const FileHandle& file)
{
    return reinterpret_cast<HANDLE>(file.native());
}

FileHandle own(HANDLE handle)
{
    return FileHandle(reinterpret_cast<std::intptr_t>(handle));
}

// The portable condition for the failures a log line names; the system's code otherwise.
std::error_code from_windows(DWORD code)
{
    switch (code) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return std::make_error_code(std::errc::file_exists);
    case ERROR_ACCESS_DENIED:
        return std::make_error_code(std::errc::permission_denied);
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_WRITE_PROTECT:
        return std::make_error_code(std::errc::read_only_file_system);
    case ERROR_FILENAME_EXCED_RANGE:
        return std::make_error_code(std::errc::filename_too_long);
    default:
        return {static_cast<int>(code), std::system_category()};
    }
}

// The failure GetLastError gave: its portable condition, in the system's own words.
Failure windows_failure(DWORD code)
{
    return {from_windows(code), system_message(std::error_code(static_cast<int>(code), std::system_category()))};
}

Failure last_failure()
{
    return windows_failure(::GetLastError());
}

FileResult<> done_or_failure(BOOL done)
{
    return done ? FileResult<>() : FileResult<>(fail(last_failure()));
}

// Takes a handle CreateFileW gave into `file`; false, with the error left for
// GetLastError, when it gave none.
bool opened(FileHandle& file, HANDLE handle)
{
    if (handle == INVALID_HANDLE_VALUE) return false;
    file = own(handle);
    return true;
}

// A reparse point counts as a link only when it stands for another name; OneDrive's cloud
// files, deduplicated and compressed files are reparse points too. The tag is read from
// the handle, opened as the reparse point itself; an unreadable tag counts as a link.
bool is_link(HANDLE handle, DWORD attributes)
{
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return true;
    return is_name_surrogate(tag.ReparseTag);
}

// A reparse point that is no link, opened as itself, bypasses its filter: a cloud file's
// data would not be fetched for reading or writing. ReOpenFile opens that same file again
// through the filter, so nothing can take its name in between. False, with the error left
// for GetLastError, when it cannot.
bool through_filter(FileHandle& file, DWORD attributes, DWORD access, DWORD share)
{
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
    return opened(file, ::ReOpenFile(raw(file), access, share, 0));
}

struct Opening {
    DWORD access = 0;
    // Others may read, write and delete while we hold it open, as on POSIX.
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    DWORD disposition = OPEN_EXISTING;
    bool wait_while_briefly_held = false;
};

Opening opening(leaf::Use use)
{
    switch (use) {
    case leaf::Use::read:
        return {GENERIC_READ};
    case leaf::Use::probe:
        return {GENERIC_READ | GENERIC_WRITE};
    case leaf::Use::lock:
        return {GENERIC_READ | GENERIC_WRITE, Opening{}.share, OPEN_ALWAYS};
    case leaf::Use::add:
        // Files under the user's profile get an access list that admits only that user.
        return {FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, Opening{}.share, OPEN_ALWAYS};
    case leaf::Use::empty:
        return {GENERIC_WRITE | GENERIC_READ};
    case leaf::Use::list:
        // Read for the file's last bytes, written to cut back a row not written whole. The
        // indexer or an antivirus may hold the file for a moment.
        return {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS, true};
    }
    return {};
}

}  // namespace

// Opens a regular file; a folder (which CreateFileW refuses with access denied) and a
// link say so. Unless told to follow it, a link is opened as itself, then refused.
FileResult<FileHandle> leaf::open_regular(const std::filesystem::path& file, Use use, Links links)
{
    const Opening how = opening(use);
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (links == Links::refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    FileHandle handle;
    const auto open = [&] {
        return opened(handle, ::CreateFileW(native(file).c_str(), how.access, how.share, nullptr, how.disposition,
                                            flags, nullptr));
    };
    const DWORD code = how.wait_while_briefly_held ? retry_while_briefly_held(open) : (open() ? 0 : ::GetLastError());
    if (code != 0) {
        const DWORD attributes = ::GetFileAttributesW(native(file).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return fail(not_regular());
        }
        return fail(windows_failure(code));
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileType(raw(handle)) != FILE_TYPE_DISK || !::GetFileInformationByHandle(raw(handle), &information)) {
        return fail(not_regular());
    }
    if (links == Links::refuse && is_link(raw(handle), information.dwFileAttributes)) {
        return fail(link_refused());
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return fail(not_regular());
    }
    if (links == Links::refuse && !through_filter(handle, information.dwFileAttributes, how.access, how.share)) {
        return fail(last_failure());
    }
    return handle;
}

namespace {

// The lock stands on one byte far past any end a file will have, not on its contents:
// a lock on the data would fail every read of it meanwhile (Explorer's preview, a
// spreadsheet opening the catalogue). An earlier release still running beside this one
// locks the whole range, which covers that byte, so the two still keep each other out.
OVERLAPPED lock_place()
{
    OVERLAPPED place{};
    place.Offset = 0xFFFF'FFFEu;
    place.OffsetHigh = 0x7FFF'FFFFu;
    return place;
}

bool lock_whole(HANDLE handle, DWORD flags)
{
    OVERLAPPED place = lock_place();
    return ::LockFileEx(handle, flags, 0, 1, 0, &place) != FALSE;
}

// Closing the handle would drop the lock too, but only when the system gets round to it.
void unlock_whole(HANDLE handle)
{
    OVERLAPPED place = lock_place();
    ::UnlockFileEx(handle, 0, 1, 0, &place);
}

// The one write loop: WriteFile in pieces a DWORD can count, from the handle's file
// pointer on; the error GetLastError gave, 0 when all went out.
DWORD write_whole(HANDLE handle, std::string_view bytes)
{
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
            return ::GetLastError();
        }
        if (written == 0) {
            return ERROR_WRITE_FAULT;  // "done" with nothing written: never loop on it
        }
        bytes.remove_prefix(written);
    }
    return 0;
}

}  // namespace

FileResult<> FileHandle::close()
{
    if (!is_open()) {
        return {};
    }
    return done_or_failure(::CloseHandle(reinterpret_cast<HANDLE>(std::exchange(native_, CLOSED))));
}

FileResult<FileHandle> leaf::create_private(const std::filesystem::path& file)
{
    // CREATE_NEW never opens an existing name; shared with nobody while it is written.
    FileHandle made;
    if (!opened(made, ::CreateFileW(native(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr))) {
        return fail(last_failure());
    }
    return made;
}

FileResult<std::uint64_t> leaf::size(const FileHandle& file)
{
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(raw(file), &size)) {
        return fail(last_failure());
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

FileResult<std::uint64_t> leaf::names(const FileHandle& file)
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(raw(file), &information)) {
        return fail(last_failure());
    }
    return std::uint64_t{information.nNumberOfLinks};
}

FileResult<leaf::LockTry> leaf::lock(const FileHandle& file, Wait wait)
{
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait == Wait::no ? LOCKFILE_FAIL_IMMEDIATELY : 0);
    if (lock_whole(raw(file), flags)) return LockTry::taken;
    const DWORD code = ::GetLastError();
    if (wait == Wait::no && code == ERROR_LOCK_VIOLATION) return LockTry::held;
    return fail(windows_failure(code));
}

void leaf::unlock(const FileHandle& file)
{
    unlock_whole(raw(file));
}

FileResult<> leaf::move_to(const FileHandle& file, std::uint64_t offset)
{
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    return done_or_failure(::SetFilePointerEx(raw(file), to, nullptr, FILE_BEGIN));
}

FileResult<> leaf::cut(const FileHandle& file, std::uint64_t size)
{
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return done_or_failure(::SetFileInformationByHandle(raw(file), FileEndOfFileInfo, &end, sizeof end));
}

FileResult<> leaf::sync(const FileHandle& file)
{
    return done_or_failure(::FlushFileBuffers(raw(file)));
}

// Names are journaled by the file system, and moves are written through.
void leaf::sync_folder(const std::filesystem::path&) {}

FileResult<> leaf::replace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // An antivirus or the indexer may hold the file for a moment: not yet, not never.
    const DWORD code = retry_while_briefly_held([&] {
        return ::MoveFileExW(native(from).c_str(), native(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    });
    return code == 0 ? FileResult<>() : FileResult<>(fail(windows_failure(code)));
}

FileResult<FileHandle> create_new_file(const std::filesystem::path& path)
{
    // CREATE_NEW fails on any existing name, a link included. Sharing delete lets
    // remove_file take the name away while the download still writes to it. The name
    // appears already held: sharing no writing, it never opens for remove_if_abandoned.
    // A name an antivirus still holds (a part file of an earlier attempt being scanned as it
    // went) is retried for a moment.
    FileHandle file;
    if (const DWORD code = retry_while_briefly_held([&] {
            return opened(file, ::CreateFileW(native(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
        });
        code != 0) {
        return fail(windows_failure(code));
    }
    if (const auto pause = pause_while_creating.load()) {
        pause();
    }
    if (const auto named = after_naming.load()) {
        named(path);
    }
    return file;
}

FileResult<> write_all(const FileHandle& file, std::string_view bytes)
{
    if (const DWORD code = write_whole(raw(file), bytes); code != 0) {
        return fail(windows_failure(code));
    }
    return {};
}

FileResult<std::size_t> read_at(const FileHandle& file, std::uint64_t offset, char* into, std::size_t max_bytes)
{
    // A read at an offset moves the file pointer of a handle opened for plain writes.
    LARGE_INTEGER here{};
    const LARGE_INTEGER none{};
    if (!::SetFilePointerEx(raw(file), none, &here, FILE_CURRENT)) {
        return fail(last_failure());
    }
    std::size_t filled = 0;
    DWORD error = 0;
    while (filled < max_bytes) {
        const std::size_t wanted = max_bytes - filled;
        const DWORD chunk = wanted > INT_MAX ? INT_MAX : static_cast<DWORD>(wanted);
        const std::uint64_t from = offset + filled;
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(from);
        at.OffsetHigh = static_cast<DWORD>(from >> 32);
        DWORD read = 0;
        if (!::ReadFile(raw(file), into + filled, chunk, &read, &at)) {
            if (const DWORD code = ::GetLastError(); code != ERROR_HANDLE_EOF) {
                error = code;
            }
            break;
        }
        if (read == 0) {
            break;
        }
        filled += read;
    }
    ::SetFilePointerEx(raw(file), here, nullptr, FILE_BEGIN);
    if (error != 0) {
        return fail(windows_failure(error));
    }
    return filled;
}

FileResult<> rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (const auto pause = pause_while_renaming.load()) {
        pause();
    }
    const DWORD error = retry_while_briefly_held(
        [&] { return ::MoveFileExW(native(from).c_str(), native(to).c_str(), MOVEFILE_WRITE_THROUGH); });
    return error == 0 ? FileResult<>() : FileResult<>(fail(windows_failure(error)));
}

void remove_file(const std::filesystem::path& path) noexcept
{
    // POSIX semantics free the name at once, also while a handle is still open; a plain
    // delete would leave the name taken until the last handle closes.
    const FileHandle file = own(::CreateFileW(native(path).c_str(), DELETE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file.is_open()) {
        DispositionInfoEx disposition{DISPOSITION_DELETE | DISPOSITION_POSIX_SEMANTICS};
        if (::SetFileInformationByHandle(raw(file), DISPOSITION_INFO_EX, &disposition, sizeof disposition))
            return;
    }
    ::DeleteFileW(native(path).c_str());
}

bool remove_if_abandoned(const std::filesystem::path& path) noexcept
{
    // A writer shares neither writing nor deleting with this open: only a file nobody has
    // open any more opens here.
    const FileHandle file = own(::CreateFileW(native(path).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file.is_open() || !::GetFileInformationByHandle(raw(file), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || is_link(raw(file), information.dwFileAttributes)) {
        return false;
    }
    FILE_DISPOSITION_INFO remove{TRUE};
    return ::SetFileInformationByHandle(raw(file), FileDispositionInfo, &remove, sizeof remove) != FALSE;
}

bool is_quota_exceeded(std::error_code error)
{
    return error == std::error_code(DISK_QUOTA_EXCEEDED, std::system_category());
}

std::string system_message(std::error_code error)
{
    if (error.category() != std::system_category()) return error.message();
    // The C++ library's text comes in the ANSI code page (accents garbled where it is not
    // UTF-8); the wide text does not. In the user's language, without the line end.
    LPWSTR text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error.value()), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) return "error " + std::to_string(error.value());
    std::wstring wide(text, length);
    ::LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ' || wide.back() == L'.'))
        wide.pop_back();
    return utf8_from_wide(wide).value_or("error " + std::to_string(error.value()));
}

Failure leaf::held_by_another()
{
    return windows_failure(ERROR_SHARING_VIOLATION);
}

bool is_held_elsewhere(std::error_code error)
{
    return error == std::error_code(ERROR_SHARING_VIOLATION, std::system_category()) ||
           error == std::error_code(ERROR_LOCK_VIOLATION, std::system_category());
}

}  // namespace morvesk::files
