#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/service/stop_signal.h"

namespace morvesk::http {

// Looks up the proxy for each key (scheme and host) on a thread of its own: the system's
// lookup cannot be cancelled and may take seconds (automatic detection on a network
// without a configuration script), which must eat neither an exchange's time bound nor a
// stop. An answer is kept for `keep_for`, then asked again while it still serves. With no
// answer yet a caller waits at most `bound`, and not at all once `stop` is set, and then
// goes without a proxy.
class ProxyLookups {
public:
    using Clock = std::chrono::steady_clock;
    using Lookup = std::function<std::optional<std::string>()>;

    ProxyLookups(Clock::duration keep_for, Clock::duration bound);

    std::optional<std::string> answer(const std::string& key, Lookup lookup, const StopSignal* stop);

private:
    struct State;
    // Shared with the lookups' threads, which may outlive this object.
    std::shared_ptr<State> state_;
    Clock::duration keep_for_;
    Clock::duration bound_;
};

}  // namespace morvesk::http
