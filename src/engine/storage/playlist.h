#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/result.h"
#include "engine/storage/version_facts.h"
#include "engine/text/sinks.h"

namespace morvesk {

inline constexpr const char* PLAYLIST_NAME = "canciones.m3u8";

// The file as the playlist of its output folder lists it: "#EXTINF:{seconds},{title} –
// versión {n}" and the file's path, each line ended in CR LF.
// The path uses '/', which players on Windows read as well as everywhere else; '\' is
// read only on Windows.
std::string playlist_entry(const ListedFile& entry);

// Appends the entry to `output`/canciones.m3u8 the way the catalogue takes its rows: created
// with "#EXTM3U" (UTF-8 without a byte-order mark, which some players would show as a
// broken first line) when missing, whole even with other processes appending, never
// through a link nor into anything but a regular file, kept for later while another
// program holds it. A failure is said in `log`, as the catalogue's is, and its reason given.
Status append_to_playlist(const std::filesystem::path& output, const ListedFile& entry, const LogSink& log = {});

// Adds the entries waiting for `output`/canciones.m3u8 once nothing holds it any more.
void add_waiting_playlist_entries(const std::filesystem::path& output, const LogSink& log);

// Whether the output folder's playlist already lists `file` (relative to the output
// folder). False when it cannot be read.
bool playlist_lists(const std::filesystem::path& output, const std::filesystem::path& file);

}  // namespace morvesk
