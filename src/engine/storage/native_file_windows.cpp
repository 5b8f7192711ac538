// Windows: wide names, C runtime descriptors always in binary mode (text mode would turn
// every 0x0A byte of an MP3 into CR LF), and MoveFileExW, which refuses an existing name
// unless told to replace it.
#include "engine/storage/native_file.h"

#include <cerrno>
#include <climits>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "engine/storage/briefly_held_windows.h"
#include "engine/storage/windows_handle.h"

namespace morvesk::native {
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

std::error_code last_errno()
{
    return {errno, std::generic_category()};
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

// Takes a handle CreateFileW gave into `file`; false, with the error left for
// GetLastError, when it gave none.
bool opened(WindowsHandle& file, HANDLE handle)
{
    if (handle == INVALID_HANDLE_VALUE) return false;
    file = WindowsHandle(handle);
    return true;
}

}  // namespace

int create_new_file(const std::filesystem::path& path, std::error_code& error)
{
    // CREATE_NEW fails on any existing name, a link included. Sharing delete lets
    // remove_file take the name away while the download still writes to it. The name
    // appears already held: sharing no writing, it never opens for remove_if_abandoned.
    // A name an antivirus still holds (a part file of an earlier attempt being scanned as it
    // went) is retried for a moment.
    WindowsHandle file;
    if (const DWORD code = retry_while_briefly_held([&] {
            return opened(file, ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        });
        code != 0) {
        error = from_windows(code);
        return -1;
    }
    if (const auto pause = pause_while_creating.load()) {
        pause();
    }
    const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        error = last_errno();
        file = WindowsHandle();
        ::DeleteFileW(path.c_str());  // the name was ours for a moment only
        return -1;
    }
    file.release();  // the descriptor owns it now
    error.clear();
    return descriptor;
}

std::error_code write_all(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const DWORD size = bytes.size() > INT_MAX ? INT_MAX : static_cast<DWORD>(bytes.size());
        // WriteFile, not _write: the C runtime turns a full quota or a sharing violation
        // into EINVAL, "Invalid argument".
        DWORD written = 0;
        if (!::WriteFile(reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor)), bytes.data(), size,
                         &written, nullptr)) {
            return from_windows(::GetLastError());
        }
        bytes.remove_prefix(written);
    }
    return {};
}

std::error_code close_file(int descriptor)
{
    return ::_close(descriptor) == 0 ? std::error_code() : last_errno();
}

std::error_code rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    const DWORD error = retry_while_briefly_held(
        [&] { return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH); });
    return error == 0 ? std::error_code() : from_windows(error);
}

std::error_code append_locked(const std::filesystem::path& path, std::string_view header, std::string_view row)
{
    // Read for the file's last bytes, write to cut back a row not written whole; the
    // reparse-point flag opens a link itself, which is then refused. The indexer or an
    // antivirus may hold the file for a moment.
    WindowsHandle file;
    if (const DWORD code = retry_while_briefly_held([&] {
            return opened(file, ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        });
        code != 0) {
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return std::make_error_code(std::errc::invalid_argument);  // a folder, not a refusal
        }
        return from_windows(code);
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file.get(), &information)) {
        return from_windows(::GetLastError());
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || ::GetFileType(file.get()) != FILE_TYPE_DISK) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    if (information.nNumberOfLinks > 1) {
        return std::make_error_code(std::errc::too_many_links);
    }
    OVERLAPPED whole{};
    if (!::LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        return from_windows(::GetLastError());
    }
    std::error_code error;
    LARGE_INTEGER size{};
    // The size is read under the lock: only one process finds the file empty.
    if (!::GetFileSizeEx(file.get(), &size)) {
        error = from_windows(::GetLastError());
    }
    std::string text;
    if (!error && size.QuadPart == 0) {
        text = header;
    } else if (!error) {
        char last[2] = {};
        DWORD read = 0;
        OVERLAPPED at{};
        const ULONGLONG from = size.QuadPart >= 2 ? static_cast<ULONGLONG>(size.QuadPart - 2) : 0;
        at.Offset = static_cast<DWORD>(from);
        at.OffsetHigh = static_cast<DWORD>(from >> 32);
        if (!::ReadFile(file.get(), last, 2, &read, &at) || read != 2 || std::string_view(last, 2) != "\r\n") {
            text = "\r\n";
        }
    }
    if (!error && !::SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN)) {
        error = from_windows(::GetLastError());
    }
    std::string_view rest;
    if (!error) {
        text += row;
        rest = text;
    }
    while (!error && !rest.empty()) {
        const DWORD chunk = rest.size() > MAXDWORD ? MAXDWORD : static_cast<DWORD>(rest.size());
        DWORD written = 0;
        if (!::WriteFile(file.get(), rest.data(), chunk, &written, nullptr)) {
            error = from_windows(::GetLastError());
            // Taken back: the file ends where the row began.
            if (::SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN)) {
                ::SetEndOfFile(file.get());
            }
        }
        rest.remove_prefix(written);
    }
    OVERLAPPED unlock{};
    ::UnlockFileEx(file.get(), 0, MAXDWORD, MAXDWORD, &unlock);
    return error;
}

void remove_file(const std::filesystem::path& path) noexcept
{
    // POSIX semantics free the name at once, also while a handle is still open; a plain
    // delete would leave the name taken until the last handle closes.
    const WindowsHandle file(::CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file.valid()) {
        DispositionInfoEx disposition{DISPOSITION_DELETE | DISPOSITION_POSIX_SEMANTICS};
        if (::SetFileInformationByHandle(file.get(), DISPOSITION_INFO_EX, &disposition, sizeof disposition))
            return;
    }
    ::DeleteFileW(path.c_str());
}

bool remove_if_abandoned(const std::filesystem::path& path) noexcept
{
    // A writer shares neither writing nor deleting with this open: only a file nobody has
    // open any more opens here.
    WindowsHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file.valid() || !::GetFileInformationByHandle(file.get(), &information) ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return false;
    }
    FILE_DISPOSITION_INFO remove{TRUE};
    return ::SetFileInformationByHandle(file.get(), FileDispositionInfo, &remove, sizeof remove) != FALSE;
}

bool is_quota_exceeded(std::error_code error)
{
    return error == std::error_code(DISK_QUOTA_EXCEEDED, std::system_category());
}

}  // namespace morvesk::native
