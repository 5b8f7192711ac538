#pragma once

#include <functional>
#include <thread>

namespace morvesk::cli {

// Turns Ctrl-C into a stop request: the first SIGINT, SIGTERM or SIGHUP calls on_first, the
// second ends the process at once through end_at_once. Signals are taken by sigwait on a
// thread of its own, so no handler runs inside the engine's locks. Construct it before any
// other thread starts: threads inherit the blocked signals only from the thread that makes
// them, and a thread that does not block them would let the default action end the process.
class Interrupts {
public:
    explicit Interrupts(std::function<void()> on_first);
    ~Interrupts();
    Interrupts(const Interrupts&) = delete;
    Interrupts& operator=(const Interrupts&) = delete;

private:
    std::jthread waiter_;
};

// The second signal's way out: ends the process without unwinding, so whatever must not
// outlive it is cleaned up here first.
[[noreturn]] void end_at_once();

}  // namespace morvesk::cli
