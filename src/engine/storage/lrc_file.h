#pragma once

#include <filesystem>
#include <string_view>

#include "engine/result.h"

namespace morvesk {

// Writes `text` as the timed lyrics beside the published `audio` file, under its stem with
// ".lrc", the way the audio itself is written: a part file given its name only once whole,
// never replacing a file nor writing through a link. Only under the audio's own stem: a
// name taken is a failure.
// Gives the name it was saved under, or the log line's reason.
Result<std::filesystem::path> write_lrc_file(const std::filesystem::path& audio, std::string_view text);

}  // namespace morvesk
