#pragma once

#include <functional>
#include <thread>

namespace morvesk::cli {

// Turns Ctrl-C into a stop request: the first SIGINT or SIGTERM calls on_first, the second
// ends the process at once. Signals are taken by sigwait on a thread of its own, so no
// handler runs inside the engine's locks. Construct before any other thread starts.
class Interrupts {
public:
    explicit Interrupts(std::function<void()> on_first);
    ~Interrupts();
    Interrupts(const Interrupts&) = delete;
    Interrupts& operator=(const Interrupts&) = delete;

private:
    std::jthread waiter_;
};

}  // namespace morvesk::cli
