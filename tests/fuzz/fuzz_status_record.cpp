// Status records come straight off the network, so any shape must be read without a
// throw, and what comes out must match the rules for the three search places.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/music_api.h"
#include "utf8_check.h"

namespace {

using nlohmann::json;
using morvesk::SunoClient;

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

void check_audio_urls(const std::array<const json*, 3>& places, const std::vector<std::string>& urls)
{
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
    std::vector<std::string> expected;
    for (const json* candidate : candidates) {
        if (candidate != nullptr && candidate->is_string()) {
            const auto& url = candidate->get_ref<const std::string&>();
            if (std::find(expected.begin(), expected.end(), url) == expected.end()) {
                expected.push_back(url);
            }
        }
    }

    for (std::size_t i = 0; i < urls.size(); ++i) {
        check(!urls[i].empty());
        for (std::size_t j = 0; j < i; ++j) {
            check(urls[i] != urls[j]);
        }
    }
    check(urls == expected);
}

void check_record(const json& record)
{
    const json* data = inner_object(&record, "data");
    const std::array<const json*, 3> places{record.is_object() ? &record : nullptr, data,
                                            inner_object(data, "response")};
    check_status_name(places, SunoClient::status_name(record));
    check_audio_urls(places, SunoClient::audio_urls(record));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(bytes), size);

    const json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_discarded()) {
        check_record(parsed);
    }

    // A bare string is no record at all.
    const json bare(text);
    check(SunoClient::status_name(bare).empty());
    check(SunoClient::audio_urls(bare).empty());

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
