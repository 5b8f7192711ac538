#pragma once

#include <filesystem>

#include "engine/result.h"
#include "engine/storage/file_layer.h"

// What each platform's leaf gives the file layer's shared code: the system's calls alone,
// with no waiting or wording of their own.
namespace morvesk::files::leaf {

// Opens the regular file for reading and writing, making it when missing; never through
// a link.
Result<FileHandle> open_lock_file(const std::filesystem::path& file);

enum class LockTry { taken, held };

// One try at the file's exclusive lock, at once: taken, held by another open, or the
// system's refusal.
Result<LockTry> try_lock(const FileHandle& handle, const std::filesystem::path& file);

}  // namespace morvesk::files::leaf
