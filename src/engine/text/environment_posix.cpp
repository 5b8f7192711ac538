#include "engine/text/environment.h"

#include <cstdlib>

namespace morvesk {

// Bytes as given: the environment is any bytes here, and the UTF-8 locale is the convention.
std::optional<std::string> environment_variable(const std::string& name)
{
    if (const char* value = std::getenv(name.c_str())) return std::string(value);
    return std::nullopt;
}

}  // namespace morvesk
