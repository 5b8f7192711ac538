#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

// The few file calls the engine makes below std::filesystem; one leaf per platform.
namespace morvesk::native {

// Opens a new file for writing; fails with file_exists when anything is at `path`, a link
// included, so that nothing is ever written through a link or into another's file. The
// file counts as in use until the descriptor is closed (see remove_if_abandoned).
// Returns the descriptor, or -1 with `error` set.
int create_new_file(const std::filesystem::path& path, std::error_code& error);

std::error_code write_all(int descriptor, std::string_view bytes);

// Delayed write errors (a full disk on a network share) show up only here.
std::error_code close_file(int descriptor);

// Gives `from` the name `to`, failing with file_exists rather than replacing a file there.
std::error_code rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Appends `row` to the file at `path`, creating it when missing, under an exclusive lock
// that other processes appending the same way wait for, and writes `header` first when
// the file is empty. Never writes through a link nor into anything but a regular file
// (fails with too_many_symbolic_link_levels or invalid_argument).
std::error_code append_locked(const std::filesystem::path& path, std::string_view header, std::string_view row);

void remove_file(const std::filesystem::path& path) noexcept;

// Removes a regular file made by create_new_file that no process has open any more (left
// by a program that was killed); true when it did.
bool remove_if_abandoned(const std::filesystem::path& path) noexcept;

bool is_quota_exceeded(std::error_code error);

}  // namespace morvesk::native
