#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/service/version_details.h"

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

// A version a record lists: its audio and what the record says about it besides.
struct RecordedVersion {
    AudioVersion audio;
    VersionDetails details;
};

// A status record as the run sees it, read once where the answer arrives: the run never
// reads the service's JSON.
struct StatusRecord {
    // The task's status in capitals, from the record, its "data" or "data"."response",
    // whichever says first; empty when none does.
    std::string status;
    // The service's own reason for a failed task ("errorMessage", with "errorCode" after
    // it when there is one), as it gives it; empty when it gives none.
    std::string failure_reason;
    // The body's integer "code", which the provider uses for refusals answered with 200.
    std::optional<long long> code;
    // The audio addresses, wherever the record lists them, each with its details.
    std::vector<RecordedVersion> versions;  // in the answer's order, without repeated addresses
    std::size_t ignored_versions = 0;       // further addresses past MAX_AUDIO_VERSIONS
};

StatusRecord read_status_record(const nlohmann::json& record);

inline const std::string& status_name(const StatusRecord& record)
{
    return record.status;
}

// The addresses alone, as the record lists them.
AudioVersions audio_urls(const StatusRecord& record);

}  // namespace morvesk
