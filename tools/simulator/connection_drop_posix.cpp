// httplib does not hand its socket to a handler: the socket is found by its two ends, and
// swapped for a datagram socket, so that the server's later writes fail quietly (no
// SIGPIPE) and its close closes nothing of anyone else's.
#include "connection_drop.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace morvesk::sim {
namespace {

bool is_connection_of(int fd, const httplib::Request& req)
{
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t size = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 || local.sin_family != AF_INET) return false;
    size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 || peer.sin_family != AF_INET) return false;
    char address[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
    return ntohs(peer.sin_port) == req.remote_port && ntohs(local.sin_port) == req.local_port &&
           req.remote_addr == address;
}

}  // namespace

bool drop_connection(const httplib::Request& req, bool reset)
{
    rlimit limit{};
    const int highest = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536
                            ? static_cast<int>(limit.rlim_cur)
                            : 65536;
    for (int fd = 3; fd < highest; ++fd) {
        if (!is_connection_of(fd, req)) continue;
        if (reset) {
            const linger abort{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        const int stand_in = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (stand_in < 0) return false;
        const bool swapped = ::dup2(stand_in, fd) == fd;  // closes the connection
        ::close(stand_in);
        return swapped;
    }
    return false;
}

}  // namespace morvesk::sim
