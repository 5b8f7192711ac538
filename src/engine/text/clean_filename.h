#pragma once

#include <string>
#include <string_view>

namespace morvesk {

// A safe file-name stem for a title: forbidden characters gone, white space folded,
// at most 90 code points, valid UTF-8, never empty.
std::string clean_filename(std::string_view value);

}  // namespace morvesk
