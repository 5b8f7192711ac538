#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace morvesk {

// One audio version of a finished task: its address and the service's id for it (the
// "id" beside "audioUrl"; empty when the answer gives none), which names the version
// across answers that list the versions in another order.
struct AudioVersion {
    std::string url;
    std::string clip_id;

    // What names this version from one answer to the next.
    const std::string& key() const { return clip_id.empty() ? url : clip_id; }
    bool operator==(const AudioVersion&) const = default;
};

// The service gives two versions; an answer with far more is kept to this many.
inline constexpr std::size_t MAX_AUDIO_VERSIONS = 10;

struct AudioVersions {
    std::vector<AudioVersion> kept;  // in the answer's order, without repeated addresses
    std::size_t ignored = 0;         // further addresses past MAX_AUDIO_VERSIONS
};

// The task's status in capitals, from the record, its "data" or "data"."response",
// whichever says first; empty when none does.
std::string status_name(const nlohmann::json& record);

// The service's own reason for a failed task ("errorMessage", with "errorCode" after it
// when there is one), as it gives it; empty when it gives none.
std::string failure_reason(const nlohmann::json& record);

// The audio addresses a status record lists, wherever it lists them.
AudioVersions audio_urls(const nlohmann::json& record);

}  // namespace morvesk
