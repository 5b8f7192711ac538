/*
 * Runs one simulated service behind two loopback listeners and offers it through a small facade.
 * Most calls pass straight to the shared Service, while the request counts are worked out from its
 * log. Tasks, credits and the log live in the Service and not in the listeners, so vanish() can
 * destroy both listeners and come_back() can build new ones on the old ports with nothing lost.
 * One mutex puts vanish(), come_back() and stop() in sequence, and after stop() the other two do
 * nothing.
 */
#include "simulator/simulator.h"

#include "listener.h"
#include "service.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

namespace morvesk::sim {

namespace {

// These also go into the request log as the host, which tells the two listeners apart.
constexpr const char* MAIN_HOST = "127.0.0.1";
constexpr const char* OTHER_HOST = "127.0.0.2";

}  // namespace

// Member order matters: other asks main for its port, so main is built first, and the listeners
// are destroyed before the service their handlers point to.
struct Simulator::Impl {
    explicit Impl(Options options)
        : service(options),
          cert_file(options.cert_file),
          key_file(options.key_file),
          main(std::make_unique<Listener>(MAIN_HOST, 0, cert_file, key_file)),
          // The same port on the other host when free, so the two addresses differ in host only.
          other(std::make_unique<Listener>(OTHER_HOST, main->port(), cert_file, key_file)),
          main_url(main->url()),
          other_url(other->url()) {
        // Addresses are set before either listener starts, so no request can see them empty.
        service.set_addresses(main_url, other_url);
        start(*main, false);
        start(*other, true);
    }

    void start(Listener& listener, bool other_host) {
        // Routes go in before the listener starts, so the first request already finds them.
        service.add_routes(listener.server(), other_host ? OTHER_HOST : MAIN_HOST, other_host);
        listener.start();
    }

    // A listener on exactly the port it had before.
    std::unique_ptr<Listener> listen_again(const char* host, const std::string& url, bool other_host) {
        // The last colon is the one before the port, as the scheme has a colon too: a URL ending
        // in ":41234" gives 41234.
        const int port = std::stoi(url.substr(url.rfind(':') + 1));
        auto listener = std::make_unique<Listener>(host, port, cert_file, key_file);
        // Clients still hold URLs with the old port, so a listener on another port is of no use.
        if (listener->port() != port) throw std::runtime_error("cannot listen again on " + url);
        start(*listener, other_host);
        return listener;
    }

    Service service;
    const std::string cert_file;
    const std::string key_file;
    std::unique_ptr<Listener> main;
    std::unique_ptr<Listener> other;
    // Copies, so the addresses can still be read while the listeners are gone.
    const std::string main_url;
    const std::string other_url;
    std::mutex stop_mutex;
    // True from vanish() until come_back() has both listeners running.
    bool away = false;
    bool stopped = false;
};

Simulator::Simulator(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Simulator::~Simulator() { stop(); }

std::string Simulator::base_url() const { return impl_->main_url; }

std::string Simulator::other_host_url() const { return impl_->other_url; }

void Simulator::script(const std::string& route, Canned answer) { impl_->service.script(route, std::move(answer)); }

void Simulator::heal() { impl_->service.heal(); }

std::string Simulator::add_blob(std::size_t bytes) { return impl_->service.add_blob(bytes); }

std::vector<Request> Simulator::requests() const { return impl_->service.requests(); }

std::size_t Simulator::creation_requests() const
{
    const std::vector<Request> all = requests();
    return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [](const Request& request) {
        // The whole target is compared, so longer paths such as the one for timed lyrics do not
        // count.
        return request.method == "POST" && request.target == "/api/v1/generate";
    }));
}

std::size_t Simulator::connections() const
{
    std::set<std::string> peers;
    // The host is part of the key because one client port may reach both listeners. Five requests
    // over one kept-alive connection count once.
    for (const Request& request : requests()) peers.insert(request.host + " " + request.peer);
    return peers.size();
}

std::size_t Simulator::conversion_requests(const std::string& path) const
{
    const std::vector<Request> all = requests();
    return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&path](const Request& request) {
        const bool conversion =
            request.target == "/api/v1/wav/generate" || request.target == "/api/v1/vocal-removal/generate";
        // An empty path counts both kinds; a path that is neither conversion route counts nothing.
        return request.method == "POST" && conversion && (path.empty() || request.target == path);
    }));
}

std::optional<std::string> Simulator::file_bytes(const std::string& url) const
{
    return impl_->service.file_bytes(url);
}

std::map<std::string, std::string> Simulator::served_audio() const { return impl_->service.served_audio(); }

std::optional<std::string> Simulator::audio_bytes(const std::string& path) const {
    return impl_->service.audio_bytes(path);
}

void Simulator::gateway_errors_for(int status, std::chrono::milliseconds duration) {
    impl_->service.gateway_errors_for(status, duration);
}

void Simulator::hang_for(std::chrono::milliseconds duration) { impl_->service.hang_for(duration); }

void Simulator::vanish() {
    std::lock_guard lock(impl_->stop_mutex);
    if (impl_->away || impl_->stopped) return;
    impl_->main->stop();
    impl_->other->stop();
    impl_->main.reset();
    impl_->other.reset();
    impl_->away = true;
}

void Simulator::come_back() {
    std::lock_guard lock(impl_->stop_mutex);
    if (!impl_->away || impl_->stopped) return;
    impl_->main = impl_->listen_again(MAIN_HOST, impl_->main_url, false);
    impl_->other = impl_->listen_again(OTHER_HOST, impl_->other_url, true);
    impl_->away = false;
}

void Simulator::stop() {
    std::lock_guard lock(impl_->stop_mutex);
    impl_->stopped = true;
    // Wakes waiting bodies before the listeners stop; otherwise joining their threads would wait
    // out a stall, or forever on an endless body.
    impl_->service.shut_down();
    // Null after vanish(), hence the check.
    if (impl_->main) impl_->main->stop();
    if (impl_->other) impl_->other->stop();
}

}  // namespace morvesk::sim
