/*
 * Implements the loopback socket calls over POSIX descriptors, which fit in a Socket with a plain
 * cast. The port that listen_on_loopback reports is what connect_to_loopback takes, and a
 * descriptor stays with the caller until close_socket or reset_connection frees it. When setup
 * fails, the half-made descriptor is closed and NO_SOCKET returned.
 */
#include "support/socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace morvesk::test::net {
namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

Socket listen_on_loopback(int& port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0) return NO_SOCKET;
    // Port 0 lets the system choose; getsockname then overwrites address with the port it picked.
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(listener);
        return NO_SOCKET;
    }
    port = ntohs(address.sin_port);
    return listener;
}

Socket accept_connection(Socket listener)
{
    const int connection = ::accept(static_cast<int>(listener), nullptr, nullptr);
    return connection < 0 ? NO_SOCKET : connection;
}

Socket connect_to_loopback(int port)
{
    const int connection = ::socket(AF_INET, SOCK_STREAM, 0);
    if (connection < 0) return NO_SOCKET;
    const sockaddr_in address = loopback(port);
    if (::connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(connection);
        return NO_SOCKET;
    }
    return connection;
}

long send_some(Socket socket, const char* data, std::size_t size)
{
    // MSG_NOSIGNAL makes a send to a closed peer return -1 instead of ending the process with
    // SIGPIPE.
    return ::send(static_cast<int>(socket), data, size, MSG_NOSIGNAL);
}

long receive_some(Socket socket, char* data, std::size_t size)
{
    return ::recv(static_cast<int>(socket), data, size, 0);
}

void shutdown_sending(Socket socket)
{
    ::shutdown(static_cast<int>(socket), SHUT_WR);
}

void close_socket(Socket socket)
{
    // close() alone leaves a recv() in another thread waiting.
    ::shutdown(static_cast<int>(socket), SHUT_RDWR);
    ::close(static_cast<int>(socket));
}

void reset_connection(Socket socket)
{
    // Linger on with a zero timeout makes close() drop unsent data and send a reset instead of a
    // normal end of stream.
    const linger abort{1, 0};
    ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(static_cast<int>(socket));
}

}  // namespace morvesk::test::net
