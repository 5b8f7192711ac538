#pragma once

namespace morvesk::cli {

// The console the program writes to, set up for the run: UTF-8 output and, on Windows,
// QuickEdit off (one click in the window would otherwise hold every write, and through
// the print lock the run itself). Put back as it was found when the object goes, or by
// restore_console() on a way out that skips destructors.
class ConsoleSetup {
public:
    ConsoleSetup();
    ~ConsoleSetup();
    ConsoleSetup(const ConsoleSetup&) = delete;
    ConsoleSetup& operator=(const ConsoleSetup&) = delete;
};

// Puts the console's modes and code pages back; does nothing the second time.
void restore_console();

// True when the program has a console of its own that closes when it ends: started by a
// double click, not from a command prompt.
bool console_of_its_own();

}  // namespace morvesk::cli
