/*
 * Turns text into JSON and looks up members in loosely shaped values. parse_json reports bad input
 * through its error text, and the lookups answer with a null pointer when nothing usable is there.
 * The pointers they return lead into the value passed in, so it must outlive them.
 */
#include "engine/json_fields.h"

#include <stdexcept>

namespace morvesk {
namespace {

// Deeper answers are refused: reading them back (dump, comparisons) recurses per level.
constexpr int MAX_JSON_DEPTH = 128;

}  // namespace

bool is_missing(const nlohmann::json* value)
{
    if (value == nullptr || value->is_null()) {
        return true;
    }
    if (value->is_boolean()) {
        return !value->get<bool>();
    }
    if (value->is_number()) {
        return value->get<double>() == 0.0;
    }
    if (value->is_string() || value->is_array() || value->is_object()) {
        // The library's empty() is false for every string, even "", so text needs its own test.
        return value->empty() || (value->is_string() && value->get_ref<const std::string&>().empty());
    }
    return false;
}

const nlohmann::json* present_member(const nlohmann::json& value, std::string_view name)
{
    if (!value.is_object()) {
        return nullptr;
    }
    const auto found = value.find(name);
    if (found == value.end() || is_missing(&*found)) {
        return nullptr;
    }
    return &*found;
}

// Unlike present_member, this also returns an empty object.
const nlohmann::json* object_member(const nlohmann::json& value, std::string_view name)
{
    if (!value.is_object()) {
        return nullptr;
    }
    const auto found = value.find(name);
    return found != value.end() && found->is_object() ? &*found : nullptr;
}

std::optional<nlohmann::json> parse_json(const std::string& text, std::string& error)
{
    // The throwing form is the one that carries the parser's message for the log line.
    const nlohmann::json::parser_callback_t limit_depth =
        [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
            if (depth > MAX_JSON_DEPTH) {
                // Throwing ends the parse, while returning false would only drop the value and go
                // on. The catch below turns this into the error text.
                throw std::length_error("JSON nested more than 128 levels deep");
            }
            return true;
        };
    try {
        return nlohmann::json::parse(text, limit_depth);
    } catch (const std::exception& failure) {
        error = failure.what();
        return std::nullopt;
    }
}

}  // namespace morvesk
