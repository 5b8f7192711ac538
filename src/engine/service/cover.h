#pragma once

#include <set>
#include <string>

#include "engine/result.h"
#include "engine/service/http.h"
#include "engine/service/stop_signal.h"
#include "engine/service/timings.h"
#include "engine/storage/song_tags.h"

namespace morvesk {

// What the covers of one run share: the hosts ("scheme://host:port") that let a fetch run
// out of time are not asked again, so that a dead image host costs one wait, not one per
// version.
struct CoverMemory {
    std::set<std::string> slow_hosts;
};

// A version's cover art, fetched like its audio (no headers, the same schemes and
// certificate checks) within Timings' cover bounds, and kept only when its bytes start
// like a JPEG or PNG, whatever the answer calls itself. Plain http goes only to this
// computer, redirects included; the stop ends a fetch at once. The failure is for the log
// line.
Result<TagPicture> fetch_cover(const std::string& url, const Timings& timings, const StopSignal* stop,
                         CoverMemory& memory, http::ConnectionCache* connections = nullptr);

}  // namespace morvesk
