#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "engine/service/stop_signal.h"

namespace morvesk {

// Set by the UI thread, read by the worker; a wait ends the moment it is set.
class StopFlag : public StopSignal {
public:
    void set();
    void clear();
    bool is_set() const override;
    bool wait_for(std::chrono::milliseconds timeout) const override;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool set_ = false;
};

}  // namespace morvesk
