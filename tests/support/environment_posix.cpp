/*
 * Changes the process environment directly; an empty string stays set as a value, and only nullopt
 * removes the name.
 */
#include "support/environment.h"

#include <stdlib.h>

namespace morvesk::test {

void set_environment(const std::string& name, const std::optional<std::string>& value)
{
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

bool under_wine()
{
    return false;
}

}  // namespace morvesk::test
