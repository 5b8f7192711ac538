#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace morvesk {

// The service's answers are loosely shaped: absent, null, false, 0 and empty strings,
// arrays or objects all mean "not there".
bool is_missing(const nlohmann::json* value);

// The member when value is an object that has it and it is not missing.
const nlohmann::json* present_member(const nlohmann::json& value, std::string_view name);

// The member when it is an object (and therefore worth looking into).
const nlohmann::json* object_member(const nlohmann::json& value, std::string_view name);

// Parses text as JSON; on failure gives nothing and the parser's own message.
std::optional<nlohmann::json> parse_json(const std::string& text, std::string& error);

}  // namespace morvesk
