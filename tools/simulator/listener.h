#pragma once

#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace morvesk::sim {

// One bound HTTP or HTTPS server with the thread that runs it.
class Listener {
public:
    // Binds `host`: on `port` when it is free, else on an ephemeral one. Throws on failure.
    Listener(const std::string& host, int port, const std::string& cert_file, const std::string& key_file);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    httplib::Server& server() { return *server_; }
    std::string url() const;
    int port() const { return port_; }

    // Returns once the server accepts connections.
    void start();
    void stop();

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::string host_;
    int port_ = 0;
    bool tls_ = false;
};

}  // namespace morvesk::sim
