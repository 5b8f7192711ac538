/*
 * Turns typed text into a whole number, or nothing when it is not one, and separately brings a
 * number into the range a run accepts.
 */
#include "engine/run/counts.h"

#include <algorithm>
#include <limits>

namespace morvesk {
namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::optional<long long> parse_count(std::string_view text)
{
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Below this bound value * 10 + 9 still fits in a long long.
    constexpr long long limit = std::numeric_limits<long long>::max() / 10;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // Saturates but keeps scanning, so a letter after thirty digits still makes the text
        // invalid.
        value = value >= limit ? limit : value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// upper must be at least 1, as std::clamp needs ordered bounds.
int clamp_count(long long value, int upper)
{
    return static_cast<int>(std::clamp<long long>(value, 1, upper));
}

}  // namespace morvesk
