#include <cstdlib>

#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/interrupts.h"
#include "engine/storage/part_file.h"

namespace morvesk::cli {

void end_at_once()
{
    // Leaving at once must not leave a half-written download behind.
    remove_open_part_files();
    restore_console();
    std::_Exit(EXIT_STOPPED);
}

}  // namespace morvesk::cli
