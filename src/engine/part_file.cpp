/*
 * Writes a download on Linux through a raw descriptor: bytes go to the part file, and publish
 * closes it and gives it the final name. open must succeed before write is called. A method that
 * fails returns false and leaves the system's text in error_, and the destructor removes what was
 * created but not published.
 */
#include "engine/part_file.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace morvesk {
namespace {

// rename() would silently replace a file that appeared meanwhile; link() refuses, and
// is the way on file systems without RENAME_NOREPLACE.
int rename_without_replacing(const char* from, const char* to)
{
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // These codes mean that the kernel or file system lacks the flag; others, such as EEXIST, are
    // real failures.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return -1;
    }
    if (::link(from, to) != 0) {
        return -1;
    }
    ::unlink(from);
    return 0;
}

}  // namespace

PartFile::PartFile(std::filesystem::path destination)
    : destination_(std::move(destination)), part_(destination_)
{
    part_ += ".part";
}

PartFile::~PartFile()
{
    close_descriptor();
    // A part file that this object never opened is left alone.
    if (created_ && !published_) {
        ::unlink(part_.c_str());
    }
}

bool PartFile::open()
{
    descriptor_ = ::open(part_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor_ < 0) {
        return fail_with_errno();
    }
    created_ = true;
    return true;
}

bool PartFile::write(std::string_view chunk)
{
    while (!chunk.empty()) {
        // write may take fewer bytes than offered, so the loop sends the rest.
        const ssize_t written = ::write(descriptor_, chunk.data(), chunk.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail_with_errno();
        }
        chunk.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool PartFile::publish()
{
    if (!close_descriptor()) {
        return false;
    }
    if (rename_without_replacing(part_.c_str(), destination_.c_str()) != 0) {
        return fail_with_errno();
    }
    published_ = true;
    return true;
}

bool PartFile::fail_with_errno()
{
    // Must run straight after the failing call, before another one can change errno.
    error_ = std::error_code(errno, std::generic_category()).message();
    return false;
}

bool PartFile::close_descriptor()
{
    if (descriptor_ < 0) {
        return true;
    }
    const int result = ::close(descriptor_);
    // Cleared even when close failed, so the destructor does not close the same number again.
    descriptor_ = -1;
    // Delayed write errors (a full disk on a network share) show up only here.
    return result == 0 || fail_with_errno();
}

}  // namespace morvesk
