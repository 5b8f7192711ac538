#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace morvesk {

// Set by the UI thread, read by the worker; a wait ends the moment it is set.
class StopFlag {
public:
    void set();
    void clear();
    bool is_set() const;
    // True when the flag is set, at once or before the time-out.
    bool wait_for(std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool set_ = false;
};

}  // namespace morvesk
