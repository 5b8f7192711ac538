#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/socket.h"

namespace morvesk::test {

// An HTTP proxy on 127.0.0.1, the way an office network puts one between the program and
// the service: it forwards plain requests (absolute-form) and tunnels CONNECT, to loopback
// targets only, and keeps the request line of each. A host under ".test" stands for
// 127.0.0.1, so that a test can reach a loopback service through it by a name that is not
// loopback's own.
class LoopbackProxy {
public:
    enum class Mode {
        forward,
        ask_password,  // answers every request and CONNECT with 407
        hang,          // reads the request line, then says nothing until it stops
    };
    explicit LoopbackProxy(Mode mode = Mode::forward);  // throws when it cannot listen
    ~LoopbackProxy();
    LoopbackProxy(const LoopbackProxy&) = delete;
    LoopbackProxy& operator=(const LoopbackProxy&) = delete;

    std::string url() const;
    std::vector<std::string> request_lines() const;

private:
    void accept_loop();
    void serve(net::Socket client);
    // False when the proxy is stopping: the caller then gives up the socket.
    bool track(net::Socket socket);

    Mode mode_;
    int port_ = 0;
    net::Socket listener_ = net::NO_SOCKET;
    mutable std::mutex mutex_;
    bool stopping_ = false;
    std::vector<std::string> lines_;
    std::vector<net::Socket> open_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace morvesk::test
