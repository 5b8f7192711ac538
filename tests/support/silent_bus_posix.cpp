#include "support/silent_bus.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace morvesk::test {

SilentBus::SilentBus()
{
    const std::string path = (folder_.path() / "bus").string();
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    if (path.size() >= sizeof where.sun_path) return;
    std::memcpy(where.sun_path, path.c_str(), path.size() + 1);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return;
    // Never accepted: the system completes each connection into the backlog, and nobody
    // ever reads or writes on it.
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 ||
        ::listen(listener_, 64) != 0) {
        return;
    }
    address_ = "unix:path=" + path;
}

SilentBus::~SilentBus()
{
    if (listener_ >= 0) ::close(listener_);
}

}  // namespace morvesk::test
