#pragma once

#include <optional>
#include <string>

#include "engine/service/timings.h"
#include "engine/storage/song_tags.h"

namespace morvesk {

// A version's cover art, fetched like its audio (no headers, the same schemes, redirects
// and certificate checks) within Timings' cover bounds, and kept only when its bytes start
// like a JPEG or PNG, whatever the answer calls itself.
struct CoverAttempt {
    std::optional<TagPicture> cover;
    std::string failure;  // for the log line when there is no cover
};
CoverAttempt fetch_cover(const std::string& url, const Timings& timings);

}  // namespace morvesk
