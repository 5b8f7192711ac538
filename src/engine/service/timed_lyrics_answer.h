#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/result.h"
#include "engine/text/timed_lines.h"

namespace morvesk {

// More words than any song has; the rest of a longer answer is not read.
inline constexpr std::size_t MAX_TIMED_WORDS = 20'000;

// The timed words of the service's answer to a timed-lyrics request, in its order. Times
// are read under both spellings the documentation uses ("startS" and "start_s"); a word
// without a number there gets NaN. No words (an instrumental) is an empty list; an answer
// whose code says it failed, or without data, gives why.
Result<std::vector<TimedWord>> read_timed_words(const nlohmann::json& answer);

}  // namespace morvesk
