// Windows: Ctrl-C and Ctrl-Break arrive through SetConsoleCtrlHandler, on a thread the
// system starts for each event, so the handler never runs inside the engine's locks.
#include "cli/interrupts.h"

#include <atomic>

#include <windows.h>

namespace morvesk::cli {
namespace {

std::function<void()> first_interrupt;
std::atomic<int> interrupts_seen{0};

BOOL WINAPI on_console_event(DWORD event)
{
    if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && interrupts_seen.fetch_add(1) == 0) {
        if (first_interrupt) first_interrupt();
        return TRUE;
    }
    // A second interrupt; or the console closing, the user logging off, the machine
    // shutting down: Windows ends the process a few seconds after this handler returns,
    // whatever it does, so there is no waiting for the task in hand.
    end_at_once();
}

}  // namespace

Interrupts::Interrupts(std::function<void()> on_first)
{
    first_interrupt = std::move(on_first);
    // A process started in a console group of its own has Ctrl-C turned off.
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

Interrupts::~Interrupts()
{
    ::SetConsoleCtrlHandler(on_console_event, FALSE);
}

}  // namespace morvesk::cli
