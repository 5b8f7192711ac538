#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/text/timed_lines.h"

namespace morvesk {

// "mm:ss.xx", the time stamp of a timed lyrics line.
std::string lrc_stamp(std::int64_t ms);

// A whole .lrc file: a byte-order mark (without it several Windows players read the file
// in the system's code page and lose the accents), the title and length, then one line
// per sung line. CR LF, as Notepad and the Windows players expect.
std::string lrc_text(const std::string& title, std::optional<std::int64_t> length_ms,
                     const std::vector<TimedLine>& lines);

}  // namespace morvesk
