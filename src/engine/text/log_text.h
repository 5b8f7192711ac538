#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvesk {

inline constexpr std::size_t LOG_TEXT_MAX_CODE_POINTS = 200;

// Text that came from the service (task ids, status names, error texts), made fit for
// one log line: control characters, line and paragraph separators and bidirectional
// controls become U+FFFD, as does every byte that is not UTF-8, so that an answer can
// neither forge lines nor drive a terminal; longer text is cut to
// LOG_TEXT_MAX_CODE_POINTS code points, the last of them "…".
std::string clean_for_log(std::string_view text);

}  // namespace morvesk
