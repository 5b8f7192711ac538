// Windows: Ctrl-C and Ctrl-Break arrive through SetConsoleCtrlHandler, on a thread the
// system starts for each event, so the handler never runs inside the engine's locks.
// Logoff and shutdown come to a hidden window instead: a process that has loaded user32
// (Qt does) never hears them through the console handler.
#include "cli/interrupts.h"

#include <atomic>
#include <condition_variable>
#include <future>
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

// The session ending is the console closing: no waiting for the task in hand.
LRESULT CALLBACK on_session_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        if (wparam != FALSE) end_at_once();
        return 0;
    case WM_CLOSE:
        ::DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
}

HWND session_window = nullptr;

// Makes the hidden window (top-level: a message-only window hears no broadcasts) and
// serves its messages until it is closed.
void serve_session_window(std::promise<HWND> made)
{
    WNDCLASSW type{};
    type.lpfnWndProc = on_session_message;
    type.hInstance = ::GetModuleHandleW(nullptr);
    type.lpszClassName = L"MorveskSessionEnd";
    ::RegisterClassW(&type);
    const HWND window = ::CreateWindowExW(0, type.lpszClassName, L"Morvesk", 0, 0, 0, 0, 0, nullptr, nullptr,
                                          type.hInstance, nullptr);
    made.set_value(window);
    if (window == nullptr) return;
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

}  // namespace

Interrupts::Interrupts(std::function<void()> on_first)
{
    first_interrupt = std::move(on_first);
    // A process started in a console group of its own has Ctrl-C turned off.
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
    std::promise<HWND> made;
    std::future<HWND> window = made.get_future();
    waiter_ = std::jthread([made = std::move(made)]() mutable { serve_session_window(std::move(made)); });
    session_window = window.get();
}

Interrupts::~Interrupts()
{
    if (session_window != nullptr) ::PostMessageW(session_window, WM_CLOSE, 0, 0);
    if (waiter_.joinable()) waiter_.join();
    session_window = nullptr;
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
