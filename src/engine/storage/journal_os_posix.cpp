/*
 * Puts the journal's locking, reading and durable writing on POSIX calls: flock for the lock,
 * pread for reading from an offset, and write or ftruncate followed by fsync for changes. Locking,
 * reading and writing get their descriptor from open_regular, while is_held opens the file
 * directly because it touches no content. The lock lives in the open descriptor that a FileLock
 * carries. Reads and writes here take no lock themselves, so keeping programs apart is up to the
 * caller. Failures come back as text built from errno.
 */
#include "engine/storage/journal_os.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <algorithm>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvesk::journal_os {
namespace {

// Must run before any other call, close included, can change errno; that is why the functions
// below build their reason first and close afterwards.
std::string errno_text(const std::filesystem::path& file)
{
    return std::string(std::strerror(errno)) + ": " + file.string();
}

// O_CLOEXEC keeps a program started by this one from inheriting the descriptor, and with it the
// flock. The mode 0600 matters only when the flags hold O_CREAT.
int open_retrying(const std::filesystem::path& file, int flags)
{
    int descriptor = -1;
    do {
        descriptor = ::open(file.c_str(), flags | O_CLOEXEC, 0600);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

// A descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    int get() const { return descriptor_; }
    // Leaves -1 behind, so the destructor does not close a descriptor that now belongs to the
    // caller.
    int release() { return std::exchange(descriptor_, -1); }

private:
    int descriptor_;
};

// The journal's files are opened without following a link (ELOOP) and without waiting on
// a pipe (O_NONBLOCK); then only a regular file is taken.
int open_regular(const std::filesystem::path& file, int flags, std::string& error, bool* missing = nullptr)
{
    Descriptor opened(open_retrying(file, flags | O_NOFOLLOW | O_NONBLOCK));
    if (opened.get() < 0) {
        // Written only when the open fails, so callers start it at false. ENOENT also covers a
        // missing parent folder.
        if (missing != nullptr) {
            *missing = errno == ENOENT;
        }
        error = errno == ELOOP ? "es un enlace, no un archivo: " + file.string() : errno_text(file);
        return -1;
    }
    struct stat status {};
    // Asks about the open descriptor and not the path, so the file checked is the file used even
    // if the name is replaced meanwhile.
    if (::fstat(opened.get(), &status) != 0) {
        error = errno_text(file);
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        error = "no es un archivo normal: " + file.string();
        return -1;
    }
    return opened.release();
}

// On false, errno is still flock's own, and callers read it to tell a lock held elsewhere
// (EWOULDBLOCK) from a real failure.
bool lock_retrying(int descriptor, int operation)
{
    int result = -1;
    do {
        result = ::flock(descriptor, operation);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// A new file's name is only durable once its folder is synced too.
void sync_folder(const std::filesystem::path& file)
{
    // A bare file name has an empty parent path, which stands for the current folder. A failure
    // here is not reported.
    const int folder = open_retrying(file.parent_path().empty() ? "." : file.parent_path(), O_RDONLY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

}  // namespace

// Polls with LOCK_NB, since a blocking flock could heed neither the deadline nor `cancelled`. The
// lock is tried before either is looked at, so a wait of 0 still gets one try; with 50 ms the
// tries come at about 0, 20, 40 and 60 ms, and the last failure gives up.
std::optional<FileLock> FileLock::acquire(const std::filesystem::path& file, std::string& error,
                                          std::chrono::milliseconds wait, const std::function<bool()>& cancelled)
{
    Descriptor opened(open_regular(file, O_RDWR | O_CREAT, error));
    if (opened.get() < 0) {
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!lock_retrying(opened.get(), LOCK_EX | LOCK_NB)) {
        if (errno != EWOULDBLOCK) {
            error = errno_text(file);
            return std::nullopt;
        }
        if (cancelled && cancelled()) {
            error = "espera interrumpida: " + file.string();
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            error = "otro programa lo tiene bloqueado: " + file.string();
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return FileLock(opened.release());
}

// Finds out by trying to take the lock; closing drops it again if it was free. An flock belongs to
// one open of the file, so a FileLock held by this same process counts as held too.
bool is_held(const std::filesystem::path& file)
{
    // Without O_CREAT, so that asking never creates the file.
    const int descriptor = open_retrying(file, O_RDWR | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0) {
        return errno != ENOENT;
    }
    const bool held = !lock_retrying(descriptor, LOCK_EX | LOCK_NB) && errno == EWOULDBLOCK;
    ::close(descriptor);
    return held;
}

void FileLock::release()
{
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));  // closing drops the lock
        // Makes a second release do nothing, as when a moved-from or already released lock is
        // destroyed.
        handle_ = -1;
    }
}

// With 100 bytes in the file, offset 80 and a maximum of 50 give 20 bytes; offset 120 gives no
// text but still a size of 100, which lets the caller see that the file is shorter than expected.
// Look at `error` before using `text`.
FileRead read_regular(const std::filesystem::path& file, std::uint64_t offset, std::uint64_t max_bytes)
{
    FileRead read;
    std::string error;
    bool missing = false;
    Descriptor opened(open_regular(file, O_RDONLY, error, &missing));
    if (opened.get() < 0) {
        if (!missing) {
            read.error = error;
        }
        return read;
    }
    struct stat status {};
    if (::fstat(opened.get(), &status) != 0) {
        read.error = errno_text(file);
        return read;
    }
    read.size = static_cast<std::uint64_t>(status.st_size);
    if (offset >= read.size) {
        return read;
    }
    // The early return above guarantees offset < size, so the subtraction cannot wrap around.
    read.text.resize(static_cast<std::size_t>(std::min(read.size - offset, max_bytes)));
    std::size_t filled = 0;
    while (filled < read.text.size()) {
        const ssize_t got = ::pread(opened.get(), read.text.data() + filled, read.text.size() - filled,
                                    static_cast<off_t>(offset + filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            read.error = errno_text(file);
            return read;
        }
        if (got == 0) {
            break;  // shortened meanwhile
        }
        filled += static_cast<std::size_t>(got);
    }
    // Cuts off the zero bytes that resize put in and no read filled.
    read.text.resize(filled);
    return read;
}

std::optional<std::string> append_durably(const std::filesystem::path& file, std::string_view text)
{
    // Asked before the open, because O_CREAT would make the file exist either way.
    const bool existed = ::access(file.c_str(), F_OK) == 0;
    std::string error;
    const int descriptor = open_regular(file, O_WRONLY | O_APPEND | O_CREAT, error);
    if (descriptor < 0) {
        return error;
    }
    while (!text.empty()) {
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            std::string reason = errno_text(file);
            ::close(descriptor);
            return reason;
        }
        // A write may take only part: of 100 bytes with 60 written, the next round sends the other
        // 40. A later failure leaves those 60 in the file.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::fsync(descriptor) != 0) {
        std::string reason = errno_text(file);
        ::close(descriptor);
        return reason;
    }
    ::close(descriptor);
    if (!existed) {
        sync_folder(file);
    }
    return std::nullopt;
}

std::optional<std::string> empty_durably(const std::filesystem::path& file)
{
    // Checked before truncating: O_TRUNC on a link would empty another file.
    std::string error;
    bool missing = false;
    const int descriptor = open_regular(file, O_WRONLY, error, &missing);
    if (descriptor < 0) {
        // A missing file holds nothing to empty, so it counts as success.
        return missing ? std::nullopt : std::optional<std::string>(error);
    }
    if (::ftruncate(descriptor, 0) != 0) {
        std::string reason = errno_text(file);
        ::close(descriptor);
        return reason;
    }
    const bool synced = ::fsync(descriptor) == 0;
    std::optional<std::string> reason;
    if (!synced) {
        reason = errno_text(file);
    }
    ::close(descriptor);
    return reason;
}

}  // namespace morvesk::journal_os
