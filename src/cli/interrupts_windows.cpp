// Windows: Ctrl-C and Ctrl-Break arrive through SetConsoleCtrlHandler, on a thread the
// system starts for each event, so the handler never runs inside the engine's locks.
#include "cli/interrupts.h"

#include <atomic>
#include <cstdlib>

#include <windows.h>

namespace morvesk::cli {
namespace {

std::function<void()>* first_interrupt = nullptr;
std::atomic<int> interrupts_seen{0};

BOOL WINAPI on_console_event(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        if (interrupts_seen.fetch_add(1) == 0 && first_interrupt != nullptr) {
            (*first_interrupt)();
        } else {
            std::_Exit(130);
        }
        return TRUE;
    }
    // Closing the console, logging off or shutting down: Windows ends the process a few
    // seconds after this returns whatever it does, so leave now as after a second Ctrl-C.
    std::_Exit(130);
}

}  // namespace

Interrupts::Interrupts(std::function<void()> on_first)
{
    static std::function<void()> handler;
    handler = std::move(on_first);
    first_interrupt = &handler;
    // A process started in a group of its own has Ctrl-C turned off; turn it back on.
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

Interrupts::~Interrupts()
{
    ::SetConsoleCtrlHandler(on_console_event, FALSE);
    first_interrupt = nullptr;
}

}  // namespace morvesk::cli
