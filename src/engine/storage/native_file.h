#pragma once

#include <atomic>
#include <filesystem>
#include <string_view>
#include <system_error>

// The few file calls the engine makes below std::filesystem; one leaf per platform.
namespace morvesk::native {

// Opens a new file for writing; fails with file_exists when anything is at `path`, a link
// included, so that nothing is ever written through a link or into another's file. The
// file counts as in use from the moment the name appears until the descriptor is closed
// (see remove_if_abandoned). Returns the descriptor, or -1 with `error` set.
int create_new_file(const std::filesystem::path& path, std::error_code& error);

// Tests only: called inside create_new_file at the moment another program looking at
// the name could do most harm (the file made, its name not yet given on POSIX).
inline std::atomic<void (*)()> pause_while_creating{nullptr};

std::error_code write_all(int descriptor, std::string_view bytes);

// Delayed write errors (a full disk on a network share) show up only here.
std::error_code close_file(int descriptor);

// Gives `from` the name `to`, failing with file_exists rather than replacing a file there.
std::error_code rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Appends `row` to the file at `path`, creating it when missing, under an exclusive lock
// that other processes appending the same way wait for, and writes `header` first when
// the file is empty. The row starts on a line of its own (CR LF first when the file does
// not end in one), and a row not written whole is taken back: the file is cut to where it
// began. Never writes through a link, into a file with other names (a hard link) nor
// into anything but a regular file (fails with too_many_symbolic_link_levels,
// too_many_links or invalid_argument).
std::error_code append_locked(const std::filesystem::path& path, std::string_view header, std::string_view row);

void remove_file(const std::filesystem::path& path) noexcept;

// Removes a regular file made by create_new_file that no process has open any more (left
// by a program that was killed); true when it did.
bool remove_if_abandoned(const std::filesystem::path& path) noexcept;

bool is_quota_exceeded(std::error_code error);

}  // namespace morvesk::native
