// Windows: links need developer mode or a privilege (and MinGW's std::filesystem cannot
// make them at all); named pipes and devices do not live in folders.
#include "support/special_files.h"

#include <windows.h>

namespace morvesk::test {

bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link)
{
    if (target.empty())
        return false;
    const DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE |
                        (std::filesystem::is_directory(link.parent_path() / target) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    return ::CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) != 0 &&
           std::filesystem::is_symlink(link);
}

bool make_fifo(const std::filesystem::path&)
{
    return false;
}

void release_fifo_reader(const std::filesystem::path&) {}

std::filesystem::path endless_device()
{
    return {};
}

}  // namespace morvesk::test
