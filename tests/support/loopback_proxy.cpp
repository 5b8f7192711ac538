/*
 * Runs a small HTTP proxy on threads: one accepts connections, and each connection gets a worker
 * that reads one request head, notes its first line and then refuses, stalls, forwards or tunnels.
 * Sockets are registered through track so that the destructor can close them and wake the threads
 * blocked on them. The mutex guards the stopping flag, the socket list and the request lines; the
 * worker list has no lock because only the accepting thread touches it until that thread is
 * joined.
 */
#include "support/loopback_proxy.h"

#include <array>
#include <stdexcept>
#include <string_view>

namespace morvesk::test {
namespace {

constexpr std::size_t MAX_HEAD = 64 << 10;

// One send may take only part of the data, so the rest is offered again. Empty data counts as
// sent.
bool send_all(net::Socket socket, std::string_view data)
{
    while (!data.empty()) {
        const long sent = net::send_some(socket, data.data(), data.size());
        if (sent <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Copies until the end of the stream, then ends the other side's stream too.
void relay(net::Socket from, net::Socket to)
{
    std::array<char, 16384> buffer;
    for (;;) {
        const long got = net::receive_some(from, buffer.data(), buffer.size());
        if (got <= 0 || !send_all(to, std::string_view(buffer.data(), static_cast<std::size_t>(got)))) break;
    }
    // Only this direction ends. The opposite relay can still carry an answer after the client has
    // finished sending.
    net::shutdown_sending(to);
}

// The port of a loopback "host:port"; 0 for anything else.
int loopback_port(std::string_view authority)
{
    // Without a colon there is no default port: "localhost:8080" gives 8080, "localhost" gives 0,
    // which serve answers with 502.
    const std::size_t colon = authority.rfind(':');
    if (colon == std::string_view::npos) return 0;
    const std::string_view host = authority.substr(0, colon);
    if (host != "127.0.0.1" && host != "localhost" && !host.ends_with(".test")) return 0;
    try {
        return std::stoi(std::string(authority.substr(colon + 1)));
    } catch (...) {
        return 0;
    }
}

}  // namespace

LoopbackProxy::LoopbackProxy(Mode mode) : mode_(mode)
{
    listener_ = net::listen_on_loopback(port_);
    if (listener_ == net::NO_SOCKET) throw std::runtime_error("the proxy cannot listen on 127.0.0.1");
    acceptor_ = std::thread([this] { accept_loop(); });
}

// The order matters. Setting the flag and taking the list under one lock means a socket is either
// in the list or refused by track. The acceptor is joined before workers_ is walked, since it may
// still be adding to it, and the sockets are closed before the workers are joined, since those may
// be blocked reading.
LoopbackProxy::~LoopbackProxy()
{
    std::vector<net::Socket> open;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        open.swap(open_);
    }
    net::close_socket(listener_);
    acceptor_.join();
    for (const net::Socket socket : open) net::close_socket(socket);
    for (std::thread& worker : workers_) worker.join();
}

std::string LoopbackProxy::url() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> LoopbackProxy::request_lines() const
{
    const std::lock_guard lock(mutex_);
    return lines_;
}

bool LoopbackProxy::track(net::Socket socket)
{
    const std::lock_guard lock(mutex_);
    if (stopping_) return false;
    open_.push_back(socket);
    return true;
}

void LoopbackProxy::accept_loop()
{
    for (;;) {
        const net::Socket client = net::accept_connection(listener_);
        if (client == net::NO_SOCKET) return;  // closed: stopping
        if (!track(client)) {
            net::close_socket(client);
            return;
        }
        workers_.emplace_back([this, client] { serve(client); });
    }
}

void LoopbackProxy::serve(net::Socket client)
{
    std::string head;
    std::array<char, 4096> buffer;
    std::size_t end = std::string::npos;
    // The search comes before the size test, so a head completed by the last read still counts
    // even if it passes 64 KiB. Without a blank line by then, the request is dropped unanswered.
    while ((end = head.find("\r\n\r\n")) == std::string::npos && head.size() < MAX_HEAD) {
        const long got = net::receive_some(client, buffer.data(), buffer.size());
        if (got <= 0) return;
        head.append(buffer.data(), static_cast<std::size_t>(got));
    }
    if (end == std::string::npos) return;
    // The last read may go past the head into a body or the first tunnelled bytes; they are kept
    // to be sent upstream later.
    const std::string rest = head.substr(end + 4);
    head.resize(end + 4);

    const std::string line = head.substr(0, head.find("\r\n"));
    {
        const std::lock_guard lock(mutex_);
        // Noted before any answer is sent, so a client that has its answer finds the line in
        // request_lines, refused requests included.
        lines_.push_back(line);
    }
    const std::size_t first_space = line.find(' ');
    const std::size_t second_space = line.find(' ', first_space + 1);
    if (first_space == std::string::npos || second_space == std::string::npos) return;
    if (mode_ == Mode::ask_password) {
        send_all(client, "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"office\"\r\n"
                         "Content-Type: text/html\r\nContent-Length: 13\r\nConnection: close\r\n\r\n<html></html>");
        return;
    }
    if (mode_ == Mode::hang) {
        // Until the client or the proxy's end closes the connection.
        while (net::receive_some(client, buffer.data(), buffer.size()) > 0) {
        }
        return;
    }
    const std::string method = line.substr(0, first_space);
    std::string target = line.substr(first_space + 1, second_space - first_space - 1);

    std::string authority = target;
    if (method != "CONNECT") {
        constexpr std::string_view scheme = "http://";
        if (!target.starts_with(scheme)) return;
        authority = target.substr(scheme.size(), target.find('/', scheme.size()) - scheme.size());
        const std::size_t path = target.find('/', scheme.size());
        target = path == std::string::npos ? "/" : target.substr(path);
    }
    const int port = loopback_port(authority);
    const net::Socket upstream = port > 0 ? net::connect_to_loopback(port) : net::NO_SOCKET;
    if (upstream == net::NO_SOCKET) {
        send_all(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    if (!track(upstream)) {
        net::close_socket(upstream);
        return;
    }

    bool ready = false;
    if (method == "CONNECT") {
        ready = send_all(client, "HTTP/1.1 200 Connection established\r\n\r\n") && send_all(upstream, rest);
    } else {
        // The origin server gets the request as a client would have sent it directly. Only
        // the first request is read here, so the origin closes after its answer and says so.
        const std::string request_line = method + " " + target + line.substr(second_space);
        // The head from line.size() on starts with the line break that ended the request line, so
        // the added header fits between the two without a break of its own.
        ready = send_all(upstream, request_line + "\r\nConnection: close" + head.substr(line.size()) + rest);
    }
    if (!ready) return;
    std::thread back([client, upstream] { relay(upstream, client); });
    relay(client, upstream);
    // The thread must be joined before it goes out of scope, or the program would terminate.
    back.join();
}

}  // namespace morvesk::test
