// Windows: Ctrl-C and Ctrl-Break arrive through SetConsoleCtrlHandler, on a thread the
// system starts for each event, so the handler never runs inside the engine's locks.
#include "cli/interrupts.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <windows.h>

namespace morvesk::cli {
namespace {

std::function<void()> first_interrupt;
std::atomic<int> interrupts_seen{0};
// Removing the handler does not stop a handler thread already started; these let the
// destructor wait for it, and a late one leave main's locals alone. A mutex and a
// condition, not an atomic wait: MinGW's libstdc++ can miss an atomic's wake-up.
std::mutex handler_mutex;
std::condition_variable handler_left;
bool closed = false;
int handlers_inside = 0;

BOOL WINAPI on_console_event(DWORD event)
{
    if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && interrupts_seen.fetch_add(1) == 0) {
        {
            const std::lock_guard lock(handler_mutex);
            if (closed) return TRUE;
            ++handlers_inside;
        }
        if (first_interrupt) first_interrupt();
        {
            const std::lock_guard lock(handler_mutex);
            --handlers_inside;
        }
        handler_left.notify_all();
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
    {
        // A handler that got in before `closed` may still be using what on_first captured.
        std::unique_lock lock(handler_mutex);
        closed = true;
        handler_left.wait(lock, [] { return handlers_inside == 0; });
    }
    first_interrupt = nullptr;
}

}  // namespace morvesk::cli
