// Windows: LockFileEx on the whole file stands in for flock; the system drops the lock
// with the handle, also when the process dies. FlushFileBuffers stands in for fsync.
#include "engine/storage/journal_os.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>

#include <windows.h>

#include "engine/storage/briefly_held_windows.h"
#include "engine/storage/path_text.h"
#include "engine/storage/windows_handle.h"

namespace morvesk::journal_os {
namespace {

std::string error_text(DWORD code, const std::filesystem::path& file)
{
    return std::system_category().message(static_cast<int>(code)) + ": " + utf8_from_path(file);
}

// Others may read, write and delete while we hold it open, as on POSIX. A link is opened
// as itself, never followed.
HANDLE open_shared(const std::filesystem::path& file, DWORD access, DWORD disposition)
{
    return ::CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Only a file on a disk that is neither a folder nor a link; the reason otherwise.
std::optional<std::string> not_regular(HANDLE handle, const std::filesystem::path& file)
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &information)) {
        return "no es un archivo normal: " + utf8_from_path(file);
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return "es un enlace, no un archivo: " + utf8_from_path(file);
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return "no es un archivo normal: " + utf8_from_path(file);
    }
    return std::nullopt;
}

// Opens a regular file; a folder (which CreateFileW refuses with access denied) and a
// link say so by name. `missing` tells a file that is not there.
WindowsHandle open_regular(const std::filesystem::path& file, DWORD access, DWORD disposition, std::string& error,
                           bool* missing = nullptr)
{
    WindowsHandle opened(open_shared(file, access, disposition));
    if (!opened.valid()) {
        const DWORD code = ::GetLastError();
        if (missing != nullptr) {
            *missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
        }
        const DWORD attributes = ::GetFileAttributesW(file.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            error = "no es un archivo normal: " + utf8_from_path(file);
        } else {
            error = error_text(code, file);
        }
        return WindowsHandle();
    }
    if (auto problem = not_regular(opened.get(), file)) {
        error = *problem;
        return WindowsHandle();
    }
    return opened;
}

// Locks every byte there will ever be, so the lock stands for the whole file.
bool lock_whole(HANDLE handle, DWORD flags)
{
    OVERLAPPED from_start{};
    return ::LockFileEx(handle, flags, 0, MAXDWORD, MAXDWORD, &from_start) != FALSE;
}

// Closing the handle would drop the lock too, but only when the system gets round to it.
void unlock_whole(HANDLE handle)
{
    OVERLAPPED from_start{};
    ::UnlockFileEx(handle, 0, MAXDWORD, MAXDWORD, &from_start);
}

long long handle_value(HANDLE handle)
{
    return static_cast<long long>(reinterpret_cast<std::intptr_t>(handle));
}

HANDLE as_handle(long long value)
{
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(value));
}

}  // namespace

std::optional<FileLock> FileLock::acquire(const std::filesystem::path& file, std::string& error,
                                          std::chrono::milliseconds wait, const std::function<bool()>& cancelled)
{
    WindowsHandle opened = open_regular(file, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, error);
    if (!opened.valid()) {
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!lock_whole(opened.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY)) {
        if (::GetLastError() != ERROR_LOCK_VIOLATION) {
            error = error_text(::GetLastError(), file);
            return std::nullopt;
        }
        if (cancelled && cancelled()) {
            error = "espera interrumpida: " + utf8_from_path(file);
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            error = "otro programa lo tiene bloqueado: " + utf8_from_path(file);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return FileLock(handle_value(opened.release()));
}

bool is_held(const std::filesystem::path& file)
{
    const WindowsHandle opened{open_shared(file, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING)};
    if (!opened.valid()) {
        const DWORD code = ::GetLastError();
        return code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND;
    }
    if (lock_whole(opened.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY)) {
        unlock_whole(opened.get());
        return false;
    }
    return ::GetLastError() == ERROR_LOCK_VIOLATION;
}

void FileLock::release()
{
    if (handle_ != -1) {
        unlock_whole(as_handle(handle_));
        ::CloseHandle(as_handle(handle_));
        handle_ = -1;
    }
}

FileRead read_regular(const std::filesystem::path& file, std::uint64_t offset, std::uint64_t max_bytes)
{
    FileRead read;
    std::string error;
    bool missing = false;
    const WindowsHandle opened = open_regular(file, GENERIC_READ, OPEN_EXISTING, error, &missing);
    if (!opened.valid()) {
        if (!missing)
            read.error = error;
        return read;
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(opened.get(), &size)) {
        read.error = error_text(::GetLastError(), file);
        return read;
    }
    read.size = static_cast<std::uint64_t>(size.QuadPart);
    if (offset >= read.size)
        return read;
    LARGE_INTEGER from{};
    from.QuadPart = static_cast<LONGLONG>(offset);
    if (!::SetFilePointerEx(opened.get(), from, nullptr, FILE_BEGIN)) {
        read.error = error_text(::GetLastError(), file);
        return read;
    }
    read.text.resize(static_cast<std::size_t>(std::min(read.size - offset, max_bytes)));
    std::size_t filled = 0;
    while (filled < read.text.size()) {
        const std::size_t left = read.text.size() - filled;
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD got = 0;
        if (!::ReadFile(opened.get(), read.text.data() + filled, chunk, &got, nullptr)) {
            read.error = error_text(::GetLastError(), file);
            return read;
        }
        if (got == 0)
            break;  // shortened meanwhile
        filled += got;
    }
    read.text.resize(filled);
    return read;
}

std::optional<std::string> append_durably(const std::filesystem::path& file, std::string_view text)
{
    // Files under the user's profile get an access list that admits only that user.
    std::string error;
    const WindowsHandle opened = open_regular(file, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, OPEN_ALWAYS, error);
    if (!opened.valid())
        return error;
    while (!text.empty()) {
        const DWORD chunk = text.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(text.size());
        DWORD written = 0;
        if (!::WriteFile(opened.get(), text.data(), chunk, &written, nullptr) || written == 0)
            return error_text(::GetLastError(), file);
        text.remove_prefix(written);
    }
    if (!::FlushFileBuffers(opened.get()))
        return error_text(::GetLastError(), file);
    return std::nullopt;
}

std::optional<std::string> empty_durably(const std::filesystem::path& file)
{
    // Checked before emptying: truncating a link would empty another file.
    std::string error;
    bool missing = false;
    const WindowsHandle opened = open_regular(file, GENERIC_WRITE | GENERIC_READ, OPEN_EXISTING, error, &missing);
    if (!opened.valid())
        return missing ? std::nullopt : std::optional<std::string>(error);
    FILE_END_OF_FILE_INFO end{};
    if (!::SetFileInformationByHandle(opened.get(), FileEndOfFileInfo, &end, sizeof end))
        return error_text(::GetLastError(), file);
    if (!::FlushFileBuffers(opened.get()))
        return error_text(::GetLastError(), file);
    return std::nullopt;
}

std::optional<std::string> replace_durably(const std::filesystem::path& file, std::string_view text)
{
    std::filesystem::path beside = file;
    beside += L".nuevo";
    ::DeleteFileW(beside.c_str());
    if (auto failure = append_durably(beside, text)) {
        ::DeleteFileW(beside.c_str());
        return failure;
    }
    // An antivirus or the indexer may hold the journal for a moment: not yet, not never.
    if (const DWORD code = retry_while_briefly_held([&] {
            return ::MoveFileExW(beside.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        });
        code != 0) {
        std::string reason = error_text(code, file);
        ::DeleteFileW(beside.c_str());
        return reason;
    }
    return std::nullopt;
}

}  // namespace morvesk::journal_os
