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

bool person_at_console()
{
    return false;
}

bool write_text(std::FILE* stream, std::string_view text)
{
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

}  // namespace morvesk::cli
