/*
 * Replaces a file by writing a temporary one beside it, syncing, closing and renaming it over the
 * target. Each step runs only after the one before it succeeded; a failure returns its message,
 * and TempFile then removes the leftover.
 */
#include "state/atomic_file.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace morvesk::state {
namespace {

std::string describe(int error, const std::filesystem::path& path)
{
    return std::error_code(error, std::generic_category()).message() + ": " + path.string();
}

// Closes the descriptor and removes the file unless it was renamed into place.
class TempFile {
public:
    TempFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile()
    {
        close();
        if (!kept_)
            ::unlink(path_.c_str());
    }

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // To be called only after the rename, when the temporary name no longer exists and nothing is
    // left to remove.
    void keep() { kept_ = true; }

    // Returns the errno of a failed close, 0 otherwise.
    int close()
    {
        if (fd_ < 0)
            return 0;
        const int result = ::close(fd_);
        // Cleared even when the close failed, so the destructor does not close a number that may
        // by then belong to another file.
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
    std::string path_;
    bool kept_ = false;
};

// Returns 0 or the errno. One write may take fewer bytes than asked, so the loop drops what was
// taken and goes on with the rest.
int write_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

}  // namespace

std::optional<std::string> replace_file(const std::filesystem::path& target,
                                        std::string_view contents)
{
    // mkstemp fills in the six X's in place, so the string must be writable. Staying in the
    // target's folder keeps the rename within one file system.
    std::string pattern = target.string() + ".tmp-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return describe(errno, target.parent_path());
    TempFile temp(fd, std::move(pattern));

    if (const int error = write_all(temp.fd(), contents))
        return describe(error, target);
    // Without the sync a crash after the rename could leave an empty file in its place.
    if (::fsync(temp.fd()) != 0)
        return describe(errno, target);
    // Closed before the rename, so an error reported only at close still leaves the old file in
    // place.
    if (const int error = temp.close())
        return describe(error, target);
    if (::rename(temp.path().c_str(), target.c_str()) != 0)
        return describe(errno, target);
    temp.keep();
    return std::nullopt;
}

}  // namespace morvesk::state
