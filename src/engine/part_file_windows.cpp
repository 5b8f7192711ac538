// Windows: wide names through the C runtime's descriptors, binary mode (text mode would
// turn every 0x0A byte of an MP3 into CR LF), and MoveFileExW, which refuses an existing
// destination unless told to replace it.
#include "engine/part_file.h"

#include <cerrno>
#include <climits>
#include <system_error>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace morvesk {

PartFile::PartFile(std::filesystem::path destination)
    : destination_(std::move(destination)), part_(destination_)
{
    part_ += ".part";
}

PartFile::~PartFile()
{
    close_descriptor();
    if (created_ && !published_) {
        ::_wunlink(part_.c_str());
    }
}

bool PartFile::open()
{
    descriptor_ = ::_wopen(part_.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                           _S_IREAD | _S_IWRITE);
    if (descriptor_ < 0) {
        return fail_with_errno();
    }
    created_ = true;
    return true;
}

bool PartFile::write(std::string_view chunk)
{
    while (!chunk.empty()) {
        const unsigned int size = chunk.size() > INT_MAX ? INT_MAX : static_cast<unsigned int>(chunk.size());
        const int written = ::_write(descriptor_, chunk.data(), size);
        if (written < 0) {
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
    if (!::MoveFileExW(part_.c_str(), destination_.c_str(), MOVEFILE_WRITE_THROUGH)) {
        error_ = std::system_category().message(static_cast<int>(::GetLastError()));
        return false;
    }
    published_ = true;
    return true;
}

bool PartFile::fail_with_errno()
{
    error_ = std::error_code(errno, std::generic_category()).message();
    return false;
}

bool PartFile::close_descriptor()
{
    if (descriptor_ < 0) {
        return true;
    }
    const int result = ::_close(descriptor_);
    descriptor_ = -1;
    return result == 0 || fail_with_errno();
}

}  // namespace morvesk
