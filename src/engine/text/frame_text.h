#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvesk {

inline constexpr std::size_t LYRICS_MAX_BYTES = 64 * 1024;
inline constexpr std::size_t FRAME_TEXT_MAX_BYTES = 1024;

// Text from the service made fit for a tag frame or a catalogue cell: bytes that are not
// UTF-8 become U+FFFD, control characters go (line breaks stay when `keep_line_breaks`,
// as "\n"), and the result is cut to `max_bytes` at a character boundary.
std::string clean_frame_text(std::string_view text, bool keep_line_breaks, std::size_t max_bytes);

}  // namespace morvesk
