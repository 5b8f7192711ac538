#include "support/silent_bus.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace morvesk::test {

SilentBus::SilentBus(Silent when)
{
    const std::string path = (folder_.path() / "bus").string();
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    if (path.size() >= sizeof where.sun_path) return;
    std::memcpy(where.sun_path, path.c_str(), path.size() + 1);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return;
    // Silent from the start: never accepted; the system completes each connection into the
    // backlog, and nobody ever reads or writes on it.
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 ||
        ::listen(listener_, 64) != 0) {
        return;
    }
    address_ = "unix:path=" + path;
    if (when == Silent::after_the_handshake) answering_ = std::thread([this] { answer_handshakes(); });
}

SilentBus::~SilentBus()
{
    if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);  // wakes the accept
    if (answering_.joinable()) answering_.join();
    for (const int connection : connections_) ::close(connection);
    if (listener_ >= 0) ::close(listener_);
}

void SilentBus::answer_handshakes()
{
    for (;;) {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return;
        connections_.push_back(connection);
        // Whatever the client says first, the handshake's answer; then nothing, ever.
        pollfd said{connection, POLLIN, 0};
        if (::poll(&said, 1, 5000) == 1) {
            char ignored[256];
            if (::recv(connection, ignored, sizeof ignored, 0) > 0) {
                const char ok[] = "OK 0123456789abcdef0123456789abcdef\r\n";
                ::send(connection, ok, sizeof ok - 1, MSG_NOSIGNAL);
            }
        }
    }
}

}  // namespace morvesk::test
