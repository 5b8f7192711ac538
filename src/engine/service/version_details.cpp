/*
 * Finds the song in a service answer whose audio address matches a given version and copies its
 * details out as checked values. version_details asks version_object for the song first and
 * returns empty details when there is none. Text, date and number members then pass their own
 * checks, so one of the wrong type or out of range stays empty without affecting the others. The
 * song is a pointer into the caller's record, so the record must stay alive and unchanged during
 * the call.
 */
#include "engine/service/version_details.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/service/audio_address.h"
#include "engine/service/json_fields.h"
#include "engine/text/frame_text.h"

namespace morvesk {
namespace {

// Longer than any address the service hands out; a longer one is not fetched.
constexpr std::size_t URL_MAX_BYTES = 8 * 1024;
// The limit itself still passes: 86400 s is kept, 86401 s is dropped rather than clamped.
constexpr double DURATION_MAX_SECONDS = 24 * 3600;

const nlohmann::json* version_object(const nlohmann::json& record, const std::string& audio_url)
{
    const nlohmann::json* data = object_member(record, "data");
    const nlohmann::json* response = data != nullptr ? object_member(*data, "response") : nullptr;
    if (response == nullptr) {
        return nullptr;
    }
    const auto songs = response->find("sunoData");
    if (songs == response->end() || !songs->is_array()) {
        return nullptr;
    }
    // Both sides go through normalised_address, so the spelling differences it evens out do not
    // prevent a match. The first match wins.
    const std::string wanted = normalised_address(audio_url);
    for (const nlohmann::json& song : *songs) {
        const nlohmann::json* url = present_member(song, "audioUrl");
        if (url != nullptr && url->is_string() && normalised_address(url->get_ref<const std::string&>()) == wanted) {
            return &song;
        }
    }
    return nullptr;
}

std::string text_member(const nlohmann::json& song, const char* name, bool lines = false,
                        std::size_t max_bytes = FRAME_TEXT_MAX_BYTES)
{
    const nlohmann::json* value = present_member(song, name);
    // get_ref throws on another type, so the type is tested first. A numeric "id" gives an empty
    // text and is not converted.
    if (value == nullptr || !value->is_string()) {
        return {};
    }
    return clean_frame_text(value->get_ref<const std::string&>(), lines, max_bytes);
}

bool plausible_date(int year, int month, int day)
{
    return year >= 1970 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// "createTime" comes as an ISO date ("2025-03-01T10:20:30Z", "2025-03-01 10:20:30") or as
// seconds or milliseconds since 1970: below 10^11 it counts seconds (10^11 ms is 1973,
// 10^11 s the year 5138).
constexpr double SECONDS_BELOW = 1e11;
std::string created_day(const nlohmann::json& song)
{
    const nlohmann::json* value = present_member(song, "createTime");
    if (value == nullptr) {
        return {};
    }
    int year = 0;
    int month = 0;
    int day = 0;
    if (value->is_string()) {
        const std::string& text = value->get_ref<const std::string&>();
        char dash1 = 0;
        char dash2 = 0;
        // The separators are read with %c and compared afterwards: "2025/03/01" yields five values
        // but is refused. Whatever follows the day is ignored, a time zone included.
        if (text.size() < 10 || std::sscanf(text.c_str(), "%4d%c%2d%c%2d", &year, &dash1, &month, &dash2, &day) != 5 ||
            dash1 != '-' || dash2 != '-') {
            return {};
        }
    } else if (value->is_number()) {
        const double number = value->get<double>();
        // 1740824430 is below the limit and becomes 1740824430000, which is 2025-03-01 in UTC;
        // 1740824430000 itself is kept as it is.
        const double millis = number < SECONDS_BELOW ? number * 1000.0 : number;
        // Tested before the cast below, because converting a NaN or an out-of-range double to long
        // long is undefined.
        if (!std::isfinite(millis) || millis < 0 || millis > 253'402'300'799'000.0) {
            return {};
        }
        const std::chrono::sys_days days = std::chrono::floor<std::chrono::days>(
            std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(static_cast<long long>(millis))));
        const std::chrono::year_month_day date(days);
        year = static_cast<int>(date.year());
        month = static_cast<int>(static_cast<unsigned>(date.month()));
        day = static_cast<int>(static_cast<unsigned>(date.day()));
    }
    // A value that is neither text nor number leaves the three zeros and is refused here. The
    // ranges also keep the result at ten characters, which fits text[16].
    if (!plausible_date(year, month, day)) {
        return {};
    }
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

}  // namespace

VersionDetails version_details(const nlohmann::json& record, const std::string& audio_url)
{
    VersionDetails details;
    const nlohmann::json* song = version_object(record, audio_url);
    if (song == nullptr) {
        return details;
    }
    details.clip_id = text_member(*song, "id");
    details.style = text_member(*song, "tags");
    details.lyrics = text_member(*song, "prompt", true, LYRICS_MAX_BYTES);
    details.model = text_member(*song, "modelName");
    details.artist = text_member(*song, "artist");
    details.created = created_day(*song);
    if (const nlohmann::json* instrumental = present_member(*song, "instrumental")) {
        details.instrumental = instrumental->is_boolean();  // present: true
    }
    // An address over the limit is dropped whole, since a shortened one would no longer lead to
    // the image.
    if (const nlohmann::json* url = present_member(*song, "imageUrl");
        url != nullptr && url->is_string() && url->get_ref<const std::string&>().size() <= URL_MAX_BYTES) {
        details.image_url = url->get<std::string>();
    }
    if (const nlohmann::json* duration = present_member(*song, "duration");
        duration != nullptr && duration->is_number()) {
        const double seconds = duration->get<double>();
        if (std::isfinite(seconds) && seconds > 0 && seconds <= DURATION_MAX_SECONDS) {
            details.duration = seconds;
        }
    }
    return details;
}

}  // namespace morvesk
