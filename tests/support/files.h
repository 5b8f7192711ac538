#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace morvesk::test {

// Whole file as bytes; throws when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Creates or replaces the file; throws when it cannot be written.
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace morvesk::test
