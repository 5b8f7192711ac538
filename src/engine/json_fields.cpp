#include "engine/json_fields.h"

namespace morvesk {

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
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& failure) {
        error = failure.what();
        return std::nullopt;
    }
}

}  // namespace morvesk
