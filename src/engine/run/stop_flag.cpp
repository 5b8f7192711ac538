/*
 * Shares one boolean between threads under a mutex, with a condition variable that lets a waiting
 * thread react at once.
 */
#include "engine/run/stop_flag.h"

namespace morvesk {

void StopFlag::set()
{
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    changed_.notify_all();
}

void StopFlag::clear()
{
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool StopFlag::is_set() const
{
    std::lock_guard lock(mutex_);
    return set_;
}

bool StopFlag::wait_for(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // The predicate is tested before sleeping too, so a flag already set returns true without
    // waiting, and a spurious wake does not end the wait.
    return changed_.wait_for(lock, timeout, [this] { return set_; });
}

}  // namespace morvesk
