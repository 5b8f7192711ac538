#include "cli/host.h"

#include <cstdlib>

namespace morvesk::cli {

// Bytes as given: a POSIX file name is any bytes, so there is nothing to refuse here.
std::optional<std::vector<std::string>> utf8_arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::optional<std::string> utf8_environment(const char* name)
{
    if (const char* value = std::getenv(name)) return std::string(value);
    return std::nullopt;
}

std::tm local_time(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    return local;
}

}  // namespace morvesk::cli
