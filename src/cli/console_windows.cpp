#include "cli/console.h"

#include <atomic>

#include <windows.h>

namespace morvesk::cli {
namespace {

// What the console held before; one console per process, so one record.
struct Saved {
    UINT output_code_page = 0;
    DWORD input_mode = 0;
    bool input_mode_known = false;
};
Saved saved;
std::atomic<bool> changed{false};

HANDLE console_input()
{
    return ::GetStdHandle(STD_INPUT_HANDLE);
}

}  // namespace

ConsoleSetup::ConsoleSetup()
{
    saved.output_code_page = ::GetConsoleOutputCP();
    saved.input_mode_known = ::GetConsoleMode(console_input(), &saved.input_mode) != FALSE;
    ::SetConsoleOutputCP(CP_UTF8);
    if (saved.input_mode_known) {
        // ENABLE_EXTENDED_FLAGS makes the QuickEdit bit count.
        ::SetConsoleMode(console_input(),
                         (saved.input_mode | ENABLE_EXTENDED_FLAGS) & ~DWORD{ENABLE_QUICK_EDIT_MODE});
    }
    changed = true;
}

ConsoleSetup::~ConsoleSetup()
{
    restore_console();
}

void restore_console()
{
    if (!changed.exchange(false))
        return;
    if (saved.output_code_page != 0)
        ::SetConsoleOutputCP(saved.output_code_page);
    if (saved.input_mode_known)
        ::SetConsoleMode(console_input(), saved.input_mode);
}

bool console_of_its_own()
{
    // A console made for this process lists this process alone; a command prompt's lists
    // the shell too.
    DWORD processes[2] = {};
    return ::GetConsoleProcessList(processes, 2) == 1;
}

}  // namespace morvesk::cli
