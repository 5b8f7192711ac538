// Windows: a temporary file written and flushed through a handle, then moved over the
// target in one step (MOVEFILE_REPLACE_EXISTING; plain rename refuses an existing name).
#include "state/atomic_file.h"

#include <random>
#include <system_error>

#include <windows.h>

#include "engine/storage/briefly_held_windows.h"
#include "engine/storage/path_text.h"

namespace morvesk::state {
namespace {

std::string describe(DWORD error, const std::filesystem::path& path)
{
    return std::system_category().message(static_cast<int>(error)) + ": " + utf8_from_path(path);
}

// Closes the handle and removes the file unless it was moved into place.
class TempFile {
public:
    TempFile(HANDLE handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile()
    {
        close();
        if (!kept_)
            ::DeleteFileW(path_.c_str());
    }

    HANDLE handle() const { return handle_; }
    const std::filesystem::path& path() const { return path_; }
    void keep() { kept_ = true; }

    // The error of a failed close, 0 otherwise.
    DWORD close()
    {
        if (handle_ == INVALID_HANDLE_VALUE)
            return 0;
        const BOOL closed = ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return closed ? 0 : ::GetLastError();
    }

private:
    HANDLE handle_;
    std::filesystem::path path_;
    bool kept_ = false;
};

DWORD write_all(HANDLE handle, std::string_view data)
{
    while (!data.empty()) {
        const DWORD size = data.size() > MAXDWORD ? MAXDWORD : static_cast<DWORD>(data.size());
        DWORD written = 0;
        if (!::WriteFile(handle, data.data(), size, &written, nullptr))
            return ::GetLastError();
        data.remove_prefix(written);
    }
    return 0;
}

// A new file beside the target under an unused name; CREATE_NEW never opens an existing one.
HANDLE create_temporary(const std::filesystem::path& target, std::filesystem::path& path)
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = target;
        path += ".tmp-" + std::to_string(random());
        const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS)
            return handle;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

std::optional<std::string> replace_file(const std::filesystem::path& target,
                                        std::string_view contents)
{
    std::filesystem::path temp_path;
    const HANDLE handle = create_temporary(target, temp_path);
    if (handle == INVALID_HANDLE_VALUE)
        return describe(::GetLastError(), target.parent_path());
    TempFile temp(handle, temp_path);

    if (const DWORD error = write_all(temp.handle(), contents))
        return describe(error, target);
    // Without the flush a crash after the move could leave an empty file in its place.
    if (!::FlushFileBuffers(temp.handle()))
        return describe(::GetLastError(), target);
    if (const DWORD error = temp.close())
        return describe(error, target);
    if (const DWORD error = retry_while_briefly_held([&] {
            return ::MoveFileExW(temp.path().c_str(), target.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        }))
        return describe(error, target);
    temp.keep();
    return std::nullopt;
}

}  // namespace morvesk::state
