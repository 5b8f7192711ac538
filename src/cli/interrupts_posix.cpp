#include "cli/interrupts.h"

#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <unistd.h>

namespace morvesk::cli {
namespace {

constexpr int WAKE_SIGNAL = SIGUSR1;  // sent by the destructor to end the waiter

sigset_t handled_signals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);  // a closed terminal asks to stop like SIGTERM
    sigaddset(&set, WAKE_SIGNAL);
    return set;
}

}  // namespace

Interrupts::Interrupts(std::function<void()> on_first)
{
    // A reader that went away (morvesk-cli | head) must not end a run with songs in
    // flight: writes then fail with EPIPE and the printing stops.
    std::signal(SIGPIPE, SIG_IGN);
    const sigset_t set = handled_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    waiter_ = std::jthread([set, on_first = std::move(on_first)] {
        int seen = 0;
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0) continue;
            if (signal == WAKE_SIGNAL) return;
            if (++seen == 1) {
                on_first();
            } else {
                end_at_once();
            }
        }
    });
}

Interrupts::~Interrupts()
{
    pthread_kill(waiter_.native_handle(), WAKE_SIGNAL);
}

}  // namespace morvesk::cli
