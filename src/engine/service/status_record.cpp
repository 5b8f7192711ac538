/*
 * Reads a task's status answer into plain strings and vectors. The service may put a member in the
 * record, in its "data" or in "data"."response", so the lookups walk these places in that order:
 * status and failure reason stop at the first that has them, while the audio search gathers from
 * all of them and from the songs listed in the response. read_status_record runs the lookups on
 * the same JSON and then adds the details of each kept version, found by its address.
 */
#include "engine/service/status_record.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "engine/service/audio_address.h"
#include "engine/service/json_fields.h"

namespace morvesk {
namespace {

// The record itself, its "data" and "data"."response", where each is an object.
std::array<const nlohmann::json*, 3> search_places(const nlohmann::json& record)
{
    // The slots are fixed and a null marks a place that is not an object; audio_addresses relies
    // on the third being the response. The pointers lead into `record`, which must outlive them.
    const nlohmann::json* data = object_member(record, "data");
    const nlohmann::json* response = data != nullptr ? object_member(*data, "response") : nullptr;
    return {record.is_object() ? &record : nullptr, data, response};
}

std::string as_text(const nlohmann::json& value)
{
    // Text is taken bare, since dump would put it in quotes; other values become one line of JSON,
    // so 531 gives "531". The replace handler keeps broken UTF-8 from throwing.
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A clip id is text or an integer; anything else names nothing.
std::string clip_id_text(const nlohmann::json* value)
{
    if (value == nullptr) {
        return {};
    }
    if (value->is_string()) {
        return value->get<std::string>();
    }
    // 42 gives "42"; a fraction or a boolean gives an empty id.
    return value->is_number_integer() ? value->dump() : std::string();
}

std::string failure_reason(const nlohmann::json& record)
{
    for (const nlohmann::json* place : search_places(record)) {
        if (place == nullptr) {
            continue;
        }
        const nlohmann::json* message = present_member(*place, "errorMessage");
        const nlohmann::json* code = present_member(*place, "errorCode");
        // The first place with either member decides: a message in one place is never joined to a
        // code in another.
        if (message == nullptr && code == nullptr) {
            continue;
        }
        std::string reason = message != nullptr ? as_text(*message) : std::string();
        if (code != nullptr) {
            // Both tests see `reason` as it was before the append. A message "x" with code 531
            // gives "x (código 531)"; the code alone gives "código 531".
            reason += (reason.empty() ? "código " : " (código ") + as_text(*code) + (reason.empty() ? "" : ")");
        }
        return reason;
    }
    return {};
}

std::string status_text(const nlohmann::json& record)
{
    for (const nlohmann::json* place : search_places(record)) {
        if (place == nullptr) {
            continue;
        }
        if (const nlohmann::json* status = present_member(*place, "status")) {
            std::string name = as_text(*status);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            return name;
        }
    }
    return {};
}

AudioVersions audio_addresses(const nlohmann::json& record)
{
    // Each object that may carry an "audioUrl", with the "id" beside it.
    std::vector<const nlohmann::json*> holders;
    // The outer places come before the songs, so when an address repeats, the outer holder's
    // spelling and id are the ones kept.
    const auto places = search_places(record);
    for (const nlohmann::json* place : places) {
        if (place != nullptr) {
            holders.push_back(place);
        }
    }
    if (const nlohmann::json* response = places[2]) {
        const auto songs = response->find("sunoData");
        if (songs != response->end() && songs->is_array()) {
            for (const nlohmann::json& song : *songs) {
                holders.push_back(&song);
            }
        }
    }

    AudioVersions versions;
    std::unordered_set<std::string> seen;  // compared normalised: one recording, however written
    for (const nlohmann::json* holder : holders) {
        const nlohmann::json* url = present_member(*holder, "audioUrl");
        if (url == nullptr || !url->is_string()) {
            continue;
        }
        const auto& text = url->get_ref<const std::string&>();
        // Repeats are dropped before the limit is tested, so they never count as ignored.
        if (!seen.insert(normalised_address(text)).second) {
            continue;
        }
        // The loop goes on past the limit only to count: 12 different addresses leave 10 kept and
        // 2 ignored.
        if (versions.kept.size() == MAX_AUDIO_VERSIONS) {
            ++versions.ignored;
            continue;
        }
        const nlohmann::json* id = present_member(*holder, "id");
        versions.kept.push_back({text, clip_id_text(id)});
    }
    // An id the answer gives to two versions names neither: taken as a version's own, the
    // one saved would stand for the other, and a conversion or the timed lyrics asked for
    // one would be the other's. Compared as keys are compared.
    std::unordered_map<std::string, int> uses;
    // Counting finishes before any id is cleared, so every version sharing an id loses it, not
    // just the later ones. Ids A, A, B become empty, empty, B, and key() falls back on the address
    // for the first two.
    for (const AudioVersion& version : versions.kept) {
        if (!version.clip_id.empty()) {
            ++uses[normalised_address(version.clip_id)];
        }
    }
    for (AudioVersion& version : versions.kept) {
        if (!version.clip_id.empty() && uses[normalised_address(version.clip_id)] > 1) {
            version.clip_id.clear();
        }
    }
    return versions;
}

}  // namespace

StatusRecord read_status_record(const nlohmann::json& record)
{
    StatusRecord read;
    read.status = status_text(record);
    read.failure_reason = failure_reason(record);
    read.code = body_code(record);
    AudioVersions audio = audio_addresses(record);
    read.ignored_versions = audio.ignored;
    read.versions.reserve(audio.kept.size());
    for (AudioVersion& version : audio.kept) {
        // The details are looked up before the move on the next line, which empties version.url.
        VersionDetails details = version_details(record, version.url);
        read.versions.push_back({std::move(version), std::move(details)});
    }
    return read;
}

AudioVersions audio_urls(const StatusRecord& record)
{
    AudioVersions audio;
    // Carried over so the caller can still tell that addresses were left out.
    audio.ignored = record.ignored_versions;
    audio.kept.reserve(record.versions.size());
    for (const RecordedVersion& version : record.versions) {
        audio.kept.push_back(version.audio);
    }
    return audio;
}

}  // namespace morvesk
