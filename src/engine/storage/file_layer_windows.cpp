// Windows: wide names; LockFileEx on one byte far past the data stands in for flock (the system drops
// the lock with the handle, also when the process dies), FlushFileBuffers for fsync, and
// MoveFileExW, which refuses an existing name unless told to replace it, for rename.
#include "engine/storage/file_layer.h"
#include "engine/storage/file_layer_leaf.h"

#include <algorithm>
#include <climits>
#include <random>

#include <windows.h>

#include "engine/storage/briefly_held_windows.h"
#include "engine/storage/path_text.h"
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

std::string error_text(DWORD code, const std::filesystem::path& file)
{
    return system_message(std::error_code(static_cast<int>(code), std::system_category())) + ": " +
           utf8_from_path(file);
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
bool opened(FileHandle& file, HANDLE handle)
{
    if (handle == INVALID_HANDLE_VALUE) return false;
    file = own(handle);
    return true;
}

// Others may read, write and delete while we hold it open, as on POSIX. Unless told to
// follow it, a link is opened as itself.
FileHandle open_shared(const std::filesystem::path& file, DWORD access, DWORD disposition,
                       Links links = Links::refuse)
{
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (links == Links::refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    return own(::CreateFileW(native(file).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             disposition, flags, nullptr));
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

// Only a file on a disk that is neither a folder nor (unless followed) a link; the
// reason otherwise.
Status regular(const FileHandle& file, const std::filesystem::path& name, Links links, DWORD* attributes = nullptr)
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileType(raw(file)) != FILE_TYPE_DISK || !::GetFileInformationByHandle(raw(file), &information)) {
        return fail("no es un archivo normal: " + utf8_from_path(name));
    }
    if (links == Links::refuse && is_link(raw(file), information.dwFileAttributes)) {
        return fail("es un enlace, no un archivo: " + utf8_from_path(name));
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return fail("no es un archivo normal: " + utf8_from_path(name));
    }
    if (attributes != nullptr) *attributes = information.dwFileAttributes;
    return {};
}

// Opens a regular file; a folder (which CreateFileW refuses with access denied) and a
// link say so by name. `missing` tells a file that is not there.
Result<FileHandle> open_regular(const std::filesystem::path& file, DWORD access, DWORD disposition,
                                Links links = Links::refuse, bool* missing = nullptr)
{
    FileHandle handle = open_shared(file, access, disposition, links);
    if (!handle.is_open()) {
        const DWORD code = ::GetLastError();
        if (missing != nullptr) {
            *missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
        }
        const DWORD attributes = ::GetFileAttributesW(native(file).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return fail("no es un archivo normal: " + utf8_from_path(file));
        }
        return fail(error_text(code, file));
    }
    DWORD attributes = 0;
    if (const Status usable = regular(handle, file, links, &attributes); !usable) {
        return fail(usable.error());
    }
    if (links == Links::refuse &&
        !through_filter(handle, attributes, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) {
        return fail(error_text(::GetLastError(), file));
    }
    return handle;
}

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

IoStatus FileHandle::close()
{
    if (!is_open()) {
        return {};
    }
    const BOOL closed = ::CloseHandle(reinterpret_cast<HANDLE>(std::exchange(native_, CLOSED)));
    return closed ? IoStatus() : IoStatus(fail(from_windows(::GetLastError())));
}

Result<FileHandle> leaf::open_lock_file(const std::filesystem::path& file)
{
    return open_regular(file, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
}

Result<leaf::LockTry> leaf::try_lock(const FileHandle& handle, const std::filesystem::path& file)
{
    if (lock_whole(raw(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY)) return LockTry::taken;
    const DWORD code = ::GetLastError();
    if (code == ERROR_LOCK_VIOLATION) return LockTry::held;
    return fail(error_text(code, file));
}

void FileLock::release()
{
    if (handle_.is_open()) {
        unlock_whole(raw(handle_));
        (void)handle_.close();
    }
}

bool is_held(const std::filesystem::path& file)
{
    const FileHandle handle = open_shared(file, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    if (!handle.is_open()) {
        const DWORD code = ::GetLastError();
        return code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND;
    }
    if (lock_whole(raw(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY)) {
        unlock_whole(raw(handle));
        return false;
    }
    return ::GetLastError() == ERROR_LOCK_VIOLATION;
}

Result<FileRead> read_regular(const std::filesystem::path& file, std::uint64_t offset, std::uint64_t max_bytes,
                              Links links)
{
    bool missing = false;
    const Result<FileHandle> handle = open_regular(file, GENERIC_READ, OPEN_EXISTING, links, &missing);
    if (!handle) {
        return missing ? Result<FileRead>(FileRead{}) : fail(handle.error());
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(raw(*handle), &size)) {
        return fail(error_text(::GetLastError(), file));
    }
    FileRead read;
    read.size = static_cast<std::uint64_t>(size.QuadPart);
    if (offset >= read.size) {
        return read;
    }
    LARGE_INTEGER from{};
    from.QuadPart = static_cast<LONGLONG>(offset);
    if (!::SetFilePointerEx(raw(*handle), from, nullptr, FILE_BEGIN)) {
        return fail(error_text(::GetLastError(), file));
    }
    read.text.resize(static_cast<std::size_t>(std::min(read.size - offset, max_bytes)));
    std::size_t filled = 0;
    while (filled < read.text.size()) {
        const std::size_t left = read.text.size() - filled;
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD got = 0;
        if (!::ReadFile(raw(*handle), read.text.data() + filled, chunk, &got, nullptr)) {
            return fail(error_text(::GetLastError(), file));
        }
        if (got == 0) {
            break;  // shortened meanwhile
        }
        filled += got;
    }
    read.text.resize(filled);
    return read;
}

Status append_durably(const std::filesystem::path& file, std::string_view text)
{
    // Files under the user's profile get an access list that admits only that user.
    const Result<FileHandle> handle = open_regular(file, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, OPEN_ALWAYS);
    if (!handle) {
        return fail(handle.error());
    }
    if (const DWORD code = write_whole(raw(*handle), text); code != 0) {
        return fail(error_text(code, file));
    }
    if (!::FlushFileBuffers(raw(*handle))) {
        return fail(error_text(::GetLastError(), file));
    }
    return {};
}

Status empty_durably(const std::filesystem::path& file)
{
    // Checked before emptying: truncating a link would empty another file.
    bool missing = false;
    const Result<FileHandle> handle =
        open_regular(file, GENERIC_WRITE | GENERIC_READ, OPEN_EXISTING, Links::refuse, &missing);
    if (!handle) {
        return missing ? Status() : Status(fail(handle.error()));
    }
    FILE_END_OF_FILE_INFO end{};
    if (!::SetFileInformationByHandle(raw(*handle), FileEndOfFileInfo, &end, sizeof end) ||
        !::FlushFileBuffers(raw(*handle))) {
        return fail(error_text(::GetLastError(), file));
    }
    return {};
}

Status replace_durably(const std::filesystem::path& file, std::string_view text)
{
    // A name of its own, made new (CREATE_NEW never opens an existing one): two programs
    // replacing the file at once never write into one temporary file.
    std::random_device random;
    std::filesystem::path beside;
    FileHandle made;
    for (int attempt = 0; attempt < 100; ++attempt) {
        beside = file;
        beside += ".tmp-" + std::to_string(random());
        if (opened(made, ::CreateFileW(native(beside).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                       nullptr)) ||
            ::GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (!made.is_open()) {
        return fail(error_text(::GetLastError(), file.parent_path()));
    }
    const auto give_up = [&](std::string reason) -> Status {
        (void)made.close();
        ::DeleteFileW(native(beside).c_str());
        return fail(std::move(reason));
    };
    // Without the flush a crash after the move could leave an empty file in its place.
    if (const DWORD code = write_whole(raw(made), text); code != 0) {
        return give_up(error_text(code, file));
    }
    if (!::FlushFileBuffers(raw(made))) {
        return give_up(error_text(::GetLastError(), file));
    }
    if (const IoStatus closed = made.close(); !closed) {
        return give_up(system_message(closed.error()) + ": " + utf8_from_path(file));
    }
    // An antivirus or the indexer may hold the file for a moment: not yet, not never.
    if (const DWORD code = retry_while_briefly_held([&] {
            return ::MoveFileExW(native(beside).c_str(), native(file).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        });
        code != 0) {
        return give_up(error_text(code, file));
    }
    return {};
}

Result<FileHandle, std::error_code> create_new_file(const std::filesystem::path& path)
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
        return fail(from_windows(code));
    }
    if (const auto pause = pause_while_creating.load()) {
        pause();
    }
    if (const auto named = after_naming.load()) {
        named(path);
    }
    return file;
}

IoStatus write_all(const FileHandle& file, std::string_view bytes)
{
    if (const DWORD code = write_whole(raw(file), bytes); code != 0) {
        return fail(from_windows(code));
    }
    return {};
}

Result<std::size_t, std::error_code> read_at(const FileHandle& file, std::uint64_t offset, char* into,
                                             std::size_t max_bytes)
{
    // A read at an offset moves the file pointer of a handle opened for plain writes.
    LARGE_INTEGER here{};
    const LARGE_INTEGER none{};
    if (!::SetFilePointerEx(raw(file), none, &here, FILE_CURRENT)) {
        return fail(from_windows(::GetLastError()));
    }
    std::size_t filled = 0;
    std::error_code error;
    while (filled < max_bytes) {
        const std::size_t wanted = max_bytes - filled;
        const DWORD chunk = wanted > INT_MAX ? INT_MAX : static_cast<DWORD>(wanted);
        const std::uint64_t from = offset + filled;
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(from);
        at.OffsetHigh = static_cast<DWORD>(from >> 32);
        DWORD read = 0;
        if (!::ReadFile(raw(file), into + filled, chunk, &read, &at)) {
            const DWORD code = ::GetLastError();
            if (code != ERROR_HANDLE_EOF) {
                error = from_windows(code);
            }
            break;
        }
        if (read == 0) {
            break;
        }
        filled += read;
    }
    ::SetFilePointerEx(raw(file), here, nullptr, FILE_BEGIN);
    if (error) {
        return fail(error);
    }
    return filled;
}

IoStatus rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    const DWORD error = retry_while_briefly_held(
        [&] { return ::MoveFileExW(native(from).c_str(), native(to).c_str(), MOVEFILE_WRITE_THROUGH); });
    return error == 0 ? IoStatus() : IoStatus(fail(from_windows(error)));
}

IoStatus append_locked(const std::filesystem::path& path, std::string_view header, std::string_view row,
                       std::string_view required_start)
{
    // Read for the file's last bytes, write to cut back a row not written whole; the
    // reparse-point flag opens a link itself, which is then refused. The indexer or an
    // antivirus may hold the file for a moment.
    FileHandle file;
    if (const DWORD code = retry_while_briefly_held([&] {
            return opened(file, ::CreateFileW(native(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        });
        code != 0) {
        const DWORD attributes = ::GetFileAttributesW(native(path).c_str());
        if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return fail(std::make_error_code(std::errc::invalid_argument));  // a folder, not a refusal
        }
        return fail(from_windows(code));
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(raw(file), &information)) {
        return fail(from_windows(::GetLastError()));
    }
    if (is_link(raw(file), information.dwFileAttributes)) {
        return fail(std::make_error_code(std::errc::too_many_symbolic_link_levels));
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || ::GetFileType(raw(file)) != FILE_TYPE_DISK) {
        return fail(std::make_error_code(std::errc::invalid_argument));
    }
    if (information.nNumberOfLinks > 1) {
        return fail(std::make_error_code(std::errc::too_many_links));
    }
    if (!through_filter(file, information.dwFileAttributes, GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE)) {
        return fail(from_windows(::GetLastError()));
    }
    if (!lock_whole(raw(file), LOCKFILE_EXCLUSIVE_LOCK)) {
        return fail(from_windows(::GetLastError()));
    }
    std::error_code error;
    LARGE_INTEGER size{};
    // The size is read under the lock: only one process finds the file empty.
    if (!::GetFileSizeEx(raw(file), &size)) {
        error = from_windows(::GetLastError());
    }
    std::string text;
    if (!error) {
        const auto read_piece = [&](char* into, DWORD wanted, ULONGLONG from) {
            DWORD read = 0;
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>(from);
            at.OffsetHigh = static_cast<DWORD>(from >> 32);
            return wanted > 0 && ::ReadFile(raw(file), into, wanted, &read, &at) ? std::string_view(into, read)
                                                                                 : std::string_view();
        };
        const auto whole = static_cast<ULONGLONG>(size.QuadPart);
        char start[APPEND_START_BYTES] = {};
        char last[2] = {};
        const std::string_view first = read_piece(start, static_cast<DWORD>(whole < sizeof start ? whole : sizeof start), 0);
        const std::string_view end = whole >= 2 ? read_piece(last, 2, whole - 2) : std::string_view();
        auto made = appended_text(whole, first, end, header, row, required_start);
        if (made) {
            text = std::move(*made);
        } else {
            error = made.error();
        }
    }
    if (!error && !::SetFilePointerEx(raw(file), size, nullptr, FILE_BEGIN)) {
        error = from_windows(::GetLastError());
    }
    if (!error) {
        if (const DWORD code = write_whole(raw(file), text); code != 0) {
            error = from_windows(code);
            // Taken back: the file ends where the row began.
            if (::SetFilePointerEx(raw(file), size, nullptr, FILE_BEGIN)) {
                ::SetEndOfFile(raw(file));
            }
        }
    }
    unlock_whole(raw(file));
    if (error) {
        return fail(error);
    }
    return {};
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

bool is_held_elsewhere(std::error_code error)
{
    return error == std::error_code(ERROR_SHARING_VIOLATION, std::system_category()) ||
           error == std::error_code(ERROR_LOCK_VIOLATION, std::system_category());
}

}  // namespace morvesk::files
