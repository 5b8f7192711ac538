#include "engine/service/proxy_lookups.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace morvesk::http {

struct ProxyLookups::State {
    struct Entry {
        std::optional<std::optional<std::string>> proxy;  // nothing before the first answer
        Clock::time_point when;
        bool asking = false;
    };
    std::mutex mutex;
    std::condition_variable answered;
    std::map<std::string, Entry> entries;
};

ProxyLookups::ProxyLookups(Clock::duration keep_for, Clock::duration bound)
    : state_(std::make_shared<State>()), keep_for_(keep_for), bound_(bound)
{
}

std::optional<std::string> ProxyLookups::answer(const std::string& key, Lookup lookup, const StopSignal* stop)
{
    std::unique_lock lock(state_->mutex);
    State::Entry& entry = state_->entries[key];  // a map's entries stay where they are
    const auto started = Clock::now();
    if (entry.proxy && started - entry.when < keep_for_) return *entry.proxy;
    if (!entry.asking) {
        entry.asking = true;
        try {
            std::thread([state = state_, key, lookup = std::move(lookup)] {
                std::optional<std::string> found = lookup();
                {
                    const std::lock_guard done(state->mutex);
                    State::Entry& asked = state->entries[key];
                    asked.proxy.emplace(std::move(found));
                    asked.when = Clock::now();
                    asked.asking = false;
                }
                state->answered.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            entry.asking = false;  // no thread to be had: no proxy this time
            return entry.proxy.value_or(std::nullopt);
        }
    }
    // An older answer serves while a new one is asked for. A stop is looked at every few
    // milliseconds: the stop signal has no wake-up of ours.
    constexpr auto SLICE = std::chrono::milliseconds(20);
    const auto deadline = started + bound_;
    while (entry.asking && !entry.proxy && !(stop != nullptr && stop->is_set()) && Clock::now() < deadline) {
        state_->answered.wait_until(lock, std::min(deadline, Clock::now() + SLICE));
    }
    return entry.proxy.value_or(std::nullopt);
}

}  // namespace morvesk::http
