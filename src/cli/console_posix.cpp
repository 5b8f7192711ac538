// A terminal already speaks UTF-8 and outlives the program: nothing to set or put back.
#include "cli/console.h"

namespace morvesk::cli {

ConsoleSetup::ConsoleSetup() = default;
ConsoleSetup::~ConsoleSetup() = default;

void restore_console() {}

ConsoleFacts console_facts()
{
    return {};
}

bool write_text(std::FILE* stream, std::string_view text)
{
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

}  // namespace morvesk::cli
