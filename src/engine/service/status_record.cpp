#include <algorithm>
#include <array>
#include <cctype>

#include "engine/service/json_fields.h"
#include "engine/service/music_api.h"

namespace morvesk {
namespace {

// The record itself, its "data" and "data"."response", where each is an object.
std::array<const nlohmann::json*, 3> search_places(const nlohmann::json& record)
{
    const nlohmann::json* data = object_member(record, "data");
    const nlohmann::json* response = data != nullptr ? object_member(*data, "response") : nullptr;
    return {record.is_object() ? &record : nullptr, data, response};
}

std::string as_text(const nlohmann::json& value)
{
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string SunoClient::status_name(const nlohmann::json& record)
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

std::vector<std::string> SunoClient::audio_urls(const nlohmann::json& record)
{
    std::vector<const nlohmann::json*> candidates;
    const auto places = search_places(record);
    for (const nlohmann::json* place : places) {
        if (place != nullptr) {
            candidates.push_back(present_member(*place, "audioUrl"));
        }
    }
    if (const nlohmann::json* response = places[2]) {
        const auto songs = response->find("sunoData");
        if (songs != response->end() && songs->is_array()) {
            for (const nlohmann::json& song : *songs) {
                candidates.push_back(present_member(song, "audioUrl"));
            }
        }
    }

    std::vector<std::string> urls;
    for (const nlohmann::json* candidate : candidates) {
        if (candidate == nullptr || !candidate->is_string()) {
            continue;
        }
        const auto& url = candidate->get_ref<const std::string&>();
        if (std::find(urls.begin(), urls.end(), url) == urls.end()) {
            urls.push_back(url);
        }
    }
    return urls;
}

}  // namespace morvesk
