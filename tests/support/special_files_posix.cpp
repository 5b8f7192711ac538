/*
 * Makes links and pipes with the filesystem library and POSIX calls, reporting a failed creation
 * as false.
 */
#include "support/special_files.h"

#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvesk::test {

bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link)
{
    std::error_code error;
    std::filesystem::create_symlink(target, link, error);
    return !error;
}

bool make_fifo(const std::filesystem::path& path)
{
    return ::mkfifo(path.c_str(), 0600) == 0;
}

void release_fifo_reader(const std::filesystem::path& path)
{
    // Without a reader, O_NONBLOCK makes this open fail instead of block; closing at once gives a
    // waiting reader end of file.
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        ::close(writer);
}

std::filesystem::path endless_device()
{
    return "/dev/zero";
}

}  // namespace morvesk::test
