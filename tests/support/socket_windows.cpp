/*
 * Implements the loopback socket calls over Winsock, converting between SOCKET and the signed
 * Socket at the boundary. The two functions that create sockets start Winsock first; the others
 * work on handles that came from those, so they need no check. A handle stays with the caller
 * until close_socket or reset_connection frees it.
 */
#include "support/socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace morvesk::test::net {
namespace {

// The static local runs WSAStartup on the first call only, even with several threads, and keeps
// the outcome: a failed start stays failed for the whole process.
bool winsock_ready()
{
    static const bool ready = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Maps INVALID_SOCKET explicitly, so callers compare with NO_SOCKET whatever the platform.
Socket from(SOCKET socket)
{
    return socket == INVALID_SOCKET ? NO_SOCKET : static_cast<Socket>(socket);
}

SOCKET to(Socket socket)
{
    return static_cast<SOCKET>(socket);
}

}  // namespace

Socket listen_on_loopback(int& port)
{
    if (!winsock_ready()) return NO_SOCKET;
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) return NO_SOCKET;
    sockaddr_in address = loopback(0);
    int size = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::closesocket(listener);
        return NO_SOCKET;
    }
    port = ntohs(address.sin_port);
    return from(listener);
}

Socket accept_connection(Socket listener)
{
    return from(::accept(to(listener), nullptr, nullptr));
}

Socket connect_to_loopback(int port)
{
    if (!winsock_ready()) return NO_SOCKET;
    const SOCKET connection = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (connection == INVALID_SOCKET) return NO_SOCKET;
    const sockaddr_in address = loopback(port);
    if (::connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::closesocket(connection);
        return NO_SOCKET;
    }
    return from(connection);
}

long send_some(Socket socket, const char* data, std::size_t size)
{
    // Winsock takes the length as an int, and its SOCKET_ERROR is -1, which fits the
    // negative-on-failure rule.
    return ::send(to(socket), data, static_cast<int>(size), 0);
}

long receive_some(Socket socket, char* data, std::size_t size)
{
    return ::recv(to(socket), data, static_cast<int>(size), 0);
}

void shutdown_sending(Socket socket)
{
    ::shutdown(to(socket), SD_SEND);
}

void close_socket(Socket socket)
{
    ::shutdown(to(socket), SD_BOTH);
    ::closesocket(to(socket));
}

void reset_connection(Socket socket)
{
    // A zero linger time turns closesocket() into an abrupt reset that drops unsent data.
    const linger abort{1, 0};
    ::setsockopt(to(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
    ::closesocket(to(socket));
}

}  // namespace morvesk::test::net
