// Windows: LockFileEx on the whole file stands in for flock; the system drops the lock
// with the handle, also when the process dies. FlushFileBuffers stands in for fsync.
#include "engine/storage/journal_os.h"

#include <cstdint>
#include <system_error>

#include <windows.h>

#include "engine/storage/path_text.h"
#include "engine/storage/windows_handle.h"

namespace morvesk::journal_os {
namespace {

std::string error_text(DWORD code, const std::filesystem::path& file)
{
    return std::system_category().message(static_cast<int>(code)) + ": " + utf8_from_path(file);
}

// Others may read, write and delete while we hold it open, as on POSIX.
HANDLE open_shared(const std::filesystem::path& file, DWORD access, DWORD disposition)
{
    return ::CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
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

std::optional<FileLock> FileLock::acquire(const std::filesystem::path& file, std::string& error)
{
    WindowsHandle opened(open_shared(file, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS));
    if (!opened.valid() || !lock_whole(opened.get(), LOCKFILE_EXCLUSIVE_LOCK)) {
        error = error_text(::GetLastError(), file);
        return std::nullopt;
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

std::optional<std::string> append_durably(const std::filesystem::path& file, std::string_view text)
{
    // Files under the user's profile get an access list that admits only that user.
    const WindowsHandle opened{open_shared(file, FILE_APPEND_DATA, OPEN_ALWAYS)};
    if (!opened.valid())
        return error_text(::GetLastError(), file);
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
    const WindowsHandle opened{open_shared(file, GENERIC_WRITE, TRUNCATE_EXISTING)};
    if (!opened.valid()) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND)
            return std::nullopt;
        return error_text(code, file);
    }
    if (!::FlushFileBuffers(opened.get()))
        return error_text(::GetLastError(), file);
    return std::nullopt;
}

}  // namespace morvesk::journal_os
