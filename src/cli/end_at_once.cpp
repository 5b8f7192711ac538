#include <cstdlib>

#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/interrupts.h"
#include "engine/storage/part_file.h"
#include "ui/desktop/stay_awake.h"

namespace morvesk::cli {

void end_at_once()
{
    // Leaving at once must not leave a half-written download behind.
    remove_open_part_files();
    desktop::let_go_of_every_block();
    restore_console();
    std::_Exit(EXIT_STOPPED);
}

}  // namespace morvesk::cli
