#pragma once

#include <optional>
#include <string_view>

namespace morvesk {

inline constexpr int MAX_TOTAL = 1000;
inline constexpr int MAX_BATCH = 20;

// A count as the user types it: a decimal integer with an optional sign, white space
// around it ignored; anything else is invalid. Values far outside int saturate, so a
// huge number still clamps to the top of its range instead of overflowing.
std::optional<long long> parse_count(std::string_view text);

// The count used for a run, clamped to 1..upper.
int clamp_count(long long value, int upper);

}  // namespace morvesk
