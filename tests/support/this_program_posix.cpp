/*
 * Resolves the /proc/self/exe link to the executable's path, throwing on failure.
 */
#include "support/this_program.h"

namespace morvesk::test {

std::filesystem::path this_program()
{
    return std::filesystem::read_symlink("/proc/self/exe");
}

}  // namespace morvesk::test
