#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/result.h"

namespace morvesk {

class PartFile;

// The ID3v2.3 tag of a saved version (the program's own), with `title_suffix` after its
// title, as bytes to put into a file made from it; the reason when it has none TagLib can
// read.
Result<std::string> tag_of_saved_version(const std::filesystem::path& mp3, std::string_view title_suffix);

// How many bytes the ID3v2 tags at the start of `head` take (0 when it starts otherwise).
std::uint64_t leading_tags_size(std::string_view head);

// Puts `tag` in front of the MPEG audio of a complete download, in place of the tags it
// came with.
Status tag_mp3_part(PartFile& file, const std::string& tag);

// Adds `tag` to a complete WAV download as its "ID3 " chunk, the one TagLib reads, and
// mends the RIFF size to count it.
Status tag_wav_part(PartFile& file, const std::string& tag);

}  // namespace morvesk
