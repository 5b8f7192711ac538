#include "listener.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>

namespace morvesk::sim {

namespace {

// Room for slow and stalled bodies next to the polls of a busy run.
constexpr std::size_t kWorkers = 16;

}  // namespace

Listener::Listener(const std::string& host, int port, const std::string& cert_file, const std::string& key_file)
    : host_(host), tls_(!cert_file.empty() && !key_file.empty()) {
    if (tls_) {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
        server_ = std::make_unique<httplib::SSLServer>(cert_file.c_str(), key_file.c_str());
#else
        throw std::runtime_error("this build of the simulator has no HTTPS");
#endif
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    if (!server_->is_valid()) throw std::runtime_error("cannot load the certificate or key for " + host);
    server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    // httplib's default adds SO_REUSEPORT, which lets a bind to a port another server
    // holds succeed and share its connections; the same-port try below must fail instead.
    // On Windows SO_REUSEADDR itself allows that sharing, and a bind there never waits
    // out TIME_WAIT: no option at all gives the wanted failure.
    server_->set_socket_options([](socket_t sock) {
#ifdef _WIN32
        (void)sock;
#else
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
    });
    // Connections kept as a real server keeps them: no cap on their requests, and no
    // small answer held back waiting for the client's delayed ACK. An idle one holds a
    // worker this long.
    server_->set_tcp_nodelay(true);
    server_->set_keep_alive_max_count(100'000);
    server_->set_keep_alive_timeout(5);
    if (port > 0 && server_->bind_to_port(host, port)) {
        port_ = port;
    } else {
        port_ = server_->bind_to_any_port(host);
    }
    if (port_ <= 0) throw std::runtime_error("cannot listen on " + host);
}

Listener::~Listener() { stop(); }

std::string Listener::url() const {
    return std::string(tls_ ? "https://" : "http://") + host_ + ":" + std::to_string(port_);
}

void Listener::start() {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    thread_ = std::thread([this, ended] {
        server_->listen_after_bind();
        *ended = true;
    });
    // stop() before the loop runs would be lost and leave the thread listening.
    while (!server_->is_running() && !*ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (*ended) {
        thread_.join();
        throw std::runtime_error("cannot serve on " + url());
    }
}

void Listener::stop() {
    if (!thread_.joinable()) return;
    server_->stop();
    thread_.join();
}

}  // namespace morvesk::sim
