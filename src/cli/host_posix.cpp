#include "cli/host.h"

namespace morvesk::cli {

// Bytes as given: a POSIX file name is any bytes, so there is nothing to refuse here.
std::optional<std::vector<std::string>> utf8_arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace morvesk::cli
