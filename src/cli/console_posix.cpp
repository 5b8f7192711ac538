// A terminal already speaks UTF-8 and outlives the program: nothing to set or put back.
#include "cli/console.h"

namespace morvesk::cli {

ConsoleSetup::ConsoleSetup() = default;
ConsoleSetup::~ConsoleSetup() = default;

void restore_console() {}

bool console_of_its_own()
{
    return false;
}

}  // namespace morvesk::cli
