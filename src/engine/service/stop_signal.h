#pragma once

#include <chrono>

namespace morvesk {

// The user's stop as the service's exchanges see it: asked about, or waited on.
class StopSignal {
public:
    virtual ~StopSignal() = default;
    virtual bool is_set() const = 0;
    // True when the stop is asked, at once or before the time-out.
    virtual bool wait_for(std::chrono::milliseconds timeout) const = 0;
};

}  // namespace morvesk
