#pragma once

#include <cstddef>
#include <cstdint>

// The few socket calls the tests' loopback proxy makes; one leaf per platform.
namespace morvesk::test::net {

using Socket = std::intptr_t;
inline constexpr Socket NO_SOCKET = -1;

// Listens on 127.0.0.1 on a port the system picks, which `port` receives.
Socket listen_on_loopback(int& port);
Socket accept_connection(Socket listener);
// Connects to 127.0.0.1:port.
Socket connect_to_loopback(int port);
// Bytes moved, 0 at the end of the stream, negative on failure.
long send_some(Socket socket, const char* data, std::size_t size);
long receive_some(Socket socket, char* data, std::size_t size);
// No more sending: the peer reads the end of the stream.
void shutdown_sending(Socket socket);
// Wakes every call blocked on the socket, then frees it.
void close_socket(Socket socket);
// Ends the connection with a reset, as a dropped network does, and frees the socket.
void reset_connection(Socket socket);

}  // namespace morvesk::test::net
