#pragma once

#include <cstdio>
#include <string_view>

#include "cli/cli_options.h"

namespace morvesk::cli {

// The console the program writes to, set up for the run: on Windows, QuickEdit off (one
// click in the window would otherwise hold every write, and through the print lock the
// run itself). Put back as it was found when the object goes, or by restore_console() on a
// way out that skips destructors.
class ConsoleSetup {
public:
    ConsoleSetup();
    ~ConsoleSetup();
    ConsoleSetup(const ConsoleSetup&) = delete;
    ConsoleSetup& operator=(const ConsoleSetup&) = delete;
};

// Puts the console's modes back; does nothing the second time.
void restore_console();

// What bare_start decides on; nothing of a console on POSIX, where a terminal outlives
// the program.
ConsoleFacts console_facts();

// Writes UTF-8 text to standard output or error: into a Windows console as characters, so
// any code page shows them; into a file or a pipe as UTF-8 bytes. False once the stream
// fails (a closed pipe).
bool write_text(std::FILE* stream, std::string_view text);

}  // namespace morvesk::cli
