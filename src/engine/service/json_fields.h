#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/result.h"

namespace morvesk {

// The service's answers are loosely shaped: absent, null, false, 0 and empty strings,
// arrays or objects all mean "not there".
bool is_missing(const nlohmann::json* value);

// The member when value is an object that has it and it is not missing.
const nlohmann::json* present_member(const nlohmann::json& value, std::string_view name);

// The member when it is an object (and therefore worth looking into).
const nlohmann::json* object_member(const nlohmann::json& value, std::string_view name);

// The answer's integer "code": the provider answers some refusals with HTTP 200 and the
// real status there.
std::optional<long long> body_code(const nlohmann::json& answer);

// Reads a service answer: exactly one JSON value, white space around it allowed, nested
// at most 128 levels. A failure says what was wrong and at which byte, never quoting the
// answer. Time is linear in the size of the text. A number
// under a "taskId" member is kept as the text the answer wrote. Text common writers
// produce that a strict reader refuses is repaired first (see repaired_json_text).
Result<nlohmann::json> parse_json(const std::string& text);

}  // namespace morvesk
