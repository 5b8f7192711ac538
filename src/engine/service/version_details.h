#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace morvesk {

// What the service says about one version besides its audio, read from the "sunoData"
// object whose "audioUrl" gave that version's address. Every member may be absent; texts
// are cleaned and bounded for a tag frame.
struct VersionDetails {
    // The id as the tag and the catalogue row carry it: text only, cleaned. What names the
    // version to the service and the journal is AudioVersion::clip_id, as the answer wrote it.
    std::string clip_id;
    std::string style;
    std::string lyrics;
    std::string image_url;
    std::string model;
    std::string artist;  // when the service names one
    std::string created;  // "YYYY-MM-DD" when "createTime" parses
    std::optional<double> duration;  // seconds
    bool instrumental = false;  // the record says so
};

VersionDetails version_details(const nlohmann::json& record, const std::string& audio_url);

}  // namespace morvesk
