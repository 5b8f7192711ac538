#pragma once

#include <filesystem>

namespace morvesk::test {

// Files a hostile folder may hold that not every platform can make for a test: each
// returns false when this platform (or this user) cannot, so the case is skipped there.

// A symbolic link at `link` pointing to `target`, as given (relative or absolute).
bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link);

// A named pipe with no writer: opening it for reading blocks.
bool make_fifo(const std::filesystem::path& path);

// Lets a reader blocked on the pipe go on: a writer comes and goes.
void release_fifo_reader(const std::filesystem::path& path);

// A path that names a device producing endless bytes.
std::filesystem::path endless_device();

}  // namespace morvesk::test
