#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvesk {

// Makes readable what common JSON writers produce and a strict reader refuses: a lone
// UTF-16 surrogate escape ("\ud83d" of an emoji cut in two) or a byte that is not UTF-8
// inside a string becomes U+FFFD, and NaN, Infinity or -Infinity where a value stands
// becomes null. Nothing when the text needs no repair; any other fault is left for the
// reader to refuse. Linear in the size of the text.
std::optional<std::string> repaired_json_text(std::string_view text);

}  // namespace morvesk
