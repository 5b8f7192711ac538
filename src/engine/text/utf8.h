#pragma once

#include <string>
#include <string_view>

namespace morvesk::utf8 {

inline constexpr char32_t REPLACEMENT = 0xFFFD;

// Every byte that does not belong to a well-formed sequence becomes U+FFFD.
std::u32string decode(std::string_view text);
// The length of the well-formed sequence that starts at `at`; 0 when there is none.
std::size_t sequence_length(std::string_view text, std::size_t at);
// Whether every byte belongs to a well-formed sequence.
bool is_well_formed(std::string_view text);
void append(std::string& out, char32_t code_point);
std::string encode(std::u32string_view code_points);

// The Unicode White_Space property.
bool is_white_space(char32_t code_point);
// Lower case for the Latin letters (ASCII, Latin-1, Latin Extended-A); others unchanged.
char32_t to_lower_latin(char32_t code_point);
// The word with its first letter in lower case, the rest untouched.
std::string lower_first(std::string_view word);

}  // namespace morvesk::utf8
