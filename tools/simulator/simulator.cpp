#include "simulator/simulator.h"

#include "listener.h"
#include "service.h"

#include <mutex>

namespace morvesk::sim {

struct Simulator::Impl {
    explicit Impl(Options options)
        : service(options),
          main("127.0.0.1", 0, options.cert_file, options.key_file),
          // The same port on the other host when free, so the two addresses differ in host only.
          other("127.0.0.2", main.port(), options.cert_file, options.key_file) {
        service.set_addresses(main.url(), other.url());
        service.add_routes(main.server(), "127.0.0.1", false);
        service.add_routes(other.server(), "127.0.0.2", true);
        main.start();
        other.start();
    }

    Service service;
    Listener main;
    Listener other;
    std::mutex stop_mutex;
};

Simulator::Simulator(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Simulator::~Simulator() { stop(); }

std::string Simulator::base_url() const { return impl_->main.url(); }

std::string Simulator::other_host_url() const { return impl_->other.url(); }

void Simulator::script(const std::string& route, Canned answer) { impl_->service.script(route, std::move(answer)); }

void Simulator::heal() { impl_->service.heal(); }

std::string Simulator::add_blob(std::size_t bytes) { return impl_->service.add_blob(bytes); }

std::vector<Request> Simulator::requests() const { return impl_->service.requests(); }

std::map<std::string, std::string> Simulator::served_audio() const { return impl_->service.served_audio(); }

std::optional<std::string> Simulator::audio_bytes(const std::string& path) const {
    return impl_->service.audio_bytes(path);
}

void Simulator::stop() {
    std::lock_guard lock(impl_->stop_mutex);
    impl_->service.shut_down();
    impl_->main.stop();
    impl_->other.stop();
}

}  // namespace morvesk::sim
