#pragma once

#include <filesystem>
#include <optional>

namespace morvesk::state::test {

// What the credential tests need from the platform's store beyond the program's own calls.

// Removes the program's entry: the program never deletes it, tests do.
void forget_stored_key();
// The folder where the store keeps its own files, when the tests can look into it.
std::optional<std::filesystem::path> store_folder();

}  // namespace morvesk::state::test
