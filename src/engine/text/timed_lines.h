#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvesk {

// One word as the service times it; the text carries its own spaces and line breaks, and
// may have a section marker ("[Verse]") glued to it. Times in seconds; whatever the
// service sent, NaN and negative included.
struct TimedWord {
    std::string text;
    double start_s = 0;
};

// One sung line and the moment its first word starts.
struct TimedLine {
    std::int64_t start_ms = 0;
    std::string text;
    bool operator==(const TimedLine&) const = default;
};

// Bounds whatever the service sends: a song has a few hundred words.
inline constexpr std::size_t MAX_TIMED_LINES = 1000;
inline constexpr std::size_t MAX_TIMED_LINE_BYTES = 500;

// Joins the words into the lines they are sung in, in time order. Section markers are not
// sung and go; lines with nothing sung go. A word without a usable time (NaN, negative)
// takes the one of the word before it; a line starting past `length_ms` (when known) goes.
std::vector<TimedLine> group_timed_lines(const std::vector<TimedWord>& words,
                                         std::optional<std::int64_t> length_ms);

}  // namespace morvesk
