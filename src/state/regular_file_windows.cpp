// Windows: a handle opened for reading with a wide name; only a file on disk counts
// (not a folder, a pipe or a device such as CON or NUL).
#include "state/regular_file.h"

#include <windows.h>

#include "engine/storage/windows_handle.h"

namespace morvesk::state {
std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit)
{
    const WindowsHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(file.get(), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    const unsigned long long size =
        (static_cast<unsigned long long>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    if (size > limit)
        return std::nullopt;

    // The size seen above may be stale: the limit also holds while reading.
    std::string text;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr))
            return std::nullopt;
        if (got == 0)
            break;
        text.append(buffer, got);
        if (text.size() > limit)
            return std::nullopt;
    }
    return text;
}

}  // namespace morvesk::state
