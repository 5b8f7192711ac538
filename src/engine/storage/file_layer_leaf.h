#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/storage/file_layer.h"

// What each platform's leaf gives the file layer's shared code: the system's calls alone,
// with no waiting, wording or order of their own. A failure's text is the system's words
// (or the layer's refusal) alone: the shared code adds the name of the file it concerns.
namespace morvesk::files::leaf {

// What a file is opened for; each leaf turns it into its system's flags and sharing.
enum class Use {
    read,   // reading; never made
    probe,  // reading and writing, to try its lock; never made
    lock,   // reading and writing, to hold its lock; made when missing, for the user alone
    add,    // appending; made when missing, for the user alone
    empty,  // writing, to cut it; never made
    // A list other programs read and append to (the catalogue): reading and writing,
    // writes at its end; made when missing, readable by others. Others may read and write
    // it meanwhile but not take it away, and a file held for a moment (an antivirus, the
    // indexer) is waited for.
    list,
};

// Opens a regular file on a disk, never waiting on a pipe: a link fails with
// too_many_symbolic_link_levels (unless `links` follows it), anything else that is no
// regular file with invalid_argument (on Linux a folder opened for writing says
// is_a_directory, as the system does).
FileResult<FileHandle> open_regular(const std::filesystem::path& file, Use use, Links links = Links::refuse);

// Makes a new file for writing that only the user may read; file_exists when anything is
// at the name, a link included.
FileResult<FileHandle> create_private(const std::filesystem::path& file);

FileResult<std::uint64_t> size(const FileHandle& file);
// How many names the file has (hard links).
FileResult<std::uint64_t> names(const FileHandle& file);

enum class LockTry { taken, held };
enum class Wait { no, until_taken };

// The file's exclusive lock: taken, or (without waiting) held by another open.
FileResult<LockTry> lock(const FileHandle& file, Wait wait);
void unlock(const FileHandle& file);

// Where the next write_all goes (into a file opened to append, the end whatever this says).
FileResult<> move_to(const FileHandle& file, std::uint64_t offset);
// Makes the file `size` bytes long.
FileResult<> cut(const FileHandle& file, std::uint64_t size);
// Forces what was written to the disk.
FileResult<> sync(const FileHandle& file);
// Forces a new name in the folder of `file` to the disk, where the system needs it.
void sync_folder(const std::filesystem::path& file);

// Gives `from` the name `to`, replacing a file there in one step.
FileResult<> replace(const std::filesystem::path& from, const std::filesystem::path& to);

// A refusal the layer itself makes (a link, no regular file), in its words.
Failure refused(std::errc code, std::string reason);
Failure link_refused();
Failure not_regular();
// What opening a file another program holds with writing denied fails with (see
// is_held_elsewhere).
Failure held_by_another();

}  // namespace morvesk::files::leaf
