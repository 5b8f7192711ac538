// Status records come straight off the network, so any shape must be read without a
// throw, and what comes out must match the rules for the three search places. The same
// bytes also go through the answer reader, which must take exactly one whole JSON value
// and never quote the answer when it refuses one, and through the log cleaner.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/service/audio_address.h"
#include "engine/service/json_fields.h"
#include "engine/service/json_repair.h"
#include "engine/text/log_text.h"
#include "engine/service/status_record.h"
#include "utf8_check.h"

namespace {

using morvesk::audio_urls;
using morvesk::read_status_record;
using morvesk::status_name;
using nlohmann::json;

void check(bool ok)
{
    if (!ok) {
        __builtin_trap();
    }
}

// Kept apart from the engine's helper on purpose: absent, null, false, 0 and empty
// strings, arrays and objects all count as not there.
bool missing(const json& value)
{
    switch (value.type()) {
    case json::value_t::null:
        return true;
    case json::value_t::boolean:
        return !value.get<bool>();
    case json::value_t::number_integer:
        return value.get<std::int64_t>() == 0;
    case json::value_t::number_unsigned:
        return value.get<std::uint64_t>() == 0;
    case json::value_t::number_float:
        return value.get<double>() == 0.0;
    case json::value_t::string:
    case json::value_t::array:
    case json::value_t::object:
        return value.empty() || (value.is_string() && value.get_ref<const std::string&>().empty());
    default:
        return false;
    }
}

const json* present(const json* place, const char* name)
{
    if (place == nullptr || !place->is_object()) {
        return nullptr;
    }
    const auto found = place->find(name);
    return found == place->end() || missing(*found) ? nullptr : &*found;
}

const json* inner_object(const json* place, const char* name)
{
    if (place == nullptr || !place->is_object()) {
        return nullptr;
    }
    const auto found = place->find(name);
    return found != place->end() && found->is_object() ? &*found : nullptr;
}

std::string ascii_upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

bool has_ascii_lower(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

bool pure_ascii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void check_status_name(const std::array<const json*, 3>& places, const std::string& name)
{
    const json* status = nullptr;
    for (const json* place : places) {
        if ((status = present(place, "status")) != nullptr) {
            break;
        }
    }
    if (status == nullptr) {
        check(name.empty());
        return;
    }
    check(!name.empty());
    check(!has_ascii_lower(name));
    if (status->is_string()) {
        const auto& text = status->get_ref<const std::string&>();
        if (pure_ascii(text)) {
            check(name == ascii_upper(text));
        } else if (morvesk::fuzz::valid_utf8(text)) {
            check(morvesk::fuzz::valid_utf8(name));
        }
    }
}

void check_audio_urls(const std::array<const json*, 3>& places, const morvesk::AudioVersions& versions)
{
    std::vector<std::string> urls;
    for (const auto& version : versions.kept) {
        urls.push_back(version.url);
    }
    std::vector<const json*> candidates;
    for (const json* place : places) {
        candidates.push_back(present(place, "audioUrl"));
    }
    if (places[2] != nullptr) {
        const auto songs = places[2]->find("sunoData");
        if (songs != places[2]->end() && songs->is_array()) {
            for (const json& song : *songs) {
                candidates.push_back(present(&song, "audioUrl"));
            }
        }
    }
    // One recording however its address is written: the first form of each is kept.
    std::vector<std::string> expected;
    std::vector<std::string> expected_keys;
    for (const json* candidate : candidates) {
        if (candidate != nullptr && candidate->is_string()) {
            const auto& url = candidate->get_ref<const std::string&>();
            const std::string key = morvesk::normalised_address(url);
            if (std::find(expected_keys.begin(), expected_keys.end(), key) == expected_keys.end()) {
                expected.push_back(url);
                expected_keys.push_back(key);
            }
        }
    }

    for (std::size_t i = 0; i < urls.size(); ++i) {
        check(!urls[i].empty());
        for (std::size_t j = 0; j < i; ++j) {
            check(urls[i] != urls[j]);
        }
    }
    const std::size_t kept = std::min(expected.size(), morvesk::MAX_AUDIO_VERSIONS);
    check(versions.ignored == expected.size() - kept);
    expected.resize(kept);
    check(urls == expected);
}

void check_record(const json& record)
{
    const json* data = inner_object(&record, "data");
    const std::array<const json*, 3> places{record.is_object() ? &record : nullptr, data,
                                            inner_object(data, "response")};
    const morvesk::StatusRecord read = read_status_record(record);
    check_status_name(places, status_name(read));
    check_audio_urls(places, audio_urls(read));
}

// Bounded recursion: the reference parser takes any depth.
bool deeper_than(const json& value, int levels)
{
    if (!value.is_structured()) {
        return false;
    }
    if (levels == 0) {
        return true;
    }
    for (const json& element : value) {
        if (deeper_than(element, levels - 1)) {
            return true;
        }
    }
    return false;
}

// A refusal names what was wrong and at which byte, in words of its own.
bool is_known_refusal(const std::string& error)
{
    std::string shape;
    for (const char c : error) {
        if (c < '0' || c > '9') {
            shape.push_back(c);
        } else if (shape.empty() || shape.back() != '#') {
            shape.push_back('#');
        }
    }
    static constexpr std::string_view KNOWN[] = {
        "la respuesta no es JSON: carácter nulo en el byte #",
        "la respuesta no es JSON: está vacía",
        "la respuesta no es JSON: contenido de más tras el valor, en el byte #",
        "la respuesta no es JSON: número fuera de rango en el byte #",
        "la respuesta no es JSON: error de sintaxis en el byte #",
        "la respuesta no es JSON: error de sintaxis",
        "la respuesta no es JSON: más de # niveles de anidamiento",
    };
    return std::find(std::begin(KNOWN), std::end(KNOWN), shape) != std::end(KNOWN);
}

// The reader takes what the repair makes of the text; a text that was JSON already is
// never changed by it (the reference parser stops at a NUL, so only without one).
void check_answer_reader(const std::string& text, const json& parsed)
{
    const bool has_nul = text.find('\0') != std::string::npos;
    const std::optional<std::string> repaired = morvesk::repaired_json_text(text);
    check(!repaired || parsed.is_discarded() || has_nul);
    const json reference = repaired ? json::parse(*repaired, nullptr, /*allow_exceptions=*/false) : parsed;
    const morvesk::Result<json> read = morvesk::parse_json(text);
    const std::optional<json> value = read ? std::optional<json>(*read) : std::nullopt;
    const std::string error = read ? std::string() : read.error();
    if (value) {
        check(error.empty());
        check(!has_nul && !reference.is_discarded());
        check(*value == reference);
        check(!deeper_than(*value, 128));
    } else {
        check(is_known_refusal(error));
        check(has_nul || reference.is_discarded() || deeper_than(reference, 128));
    }
}

void check_log_text(const std::string& text)
{
    std::vector<char32_t> code_points;
    check(morvesk::fuzz::valid_utf8(morvesk::clean_for_log(text), &code_points));
    check(code_points.size() <= morvesk::LOG_TEXT_MAX_CODE_POINTS);
    for (const char32_t c : code_points) {
        check(c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && c != 0x2028 && c != 0x2029 && !(c >= 0x202A && c <= 0x202E) &&
              !(c >= 0x2066 && c <= 0x2069));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(bytes), size);

    const json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_discarded()) {
        check_record(parsed);
    }
    check_answer_reader(text, parsed);
    check_log_text(text);

    // A bare string is no record at all.
    const json bare(text);
    const morvesk::StatusRecord read_bare = read_status_record(bare);
    check(status_name(read_bare).empty());
    check(audio_urls(read_bare).kept.empty());

    // The same bytes as member values, including text that is not UTF-8, which a record
    // built in memory can hold even though the parser would refuse it.
    json nested = {{"status", ""},
                   {"audioUrl", text},
                   {"data",
                    {{"status", text},
                     {"response",
                      {{"status", "SUCCESS"},
                       {"audioUrl", text},
                       {"sunoData", json::array({{{"audioUrl", text}}, text, {{"audioUrl", "u"}}})}}}}}};
    check_record(nested);
    return 0;
}
