#pragma once

#include <filesystem>

namespace morvesk::test {

// The running test program's own file, as the system knows it.
std::filesystem::path this_program();

}  // namespace morvesk::test
