#pragma once

#include <string_view>

namespace morvesk {

inline constexpr std::string_view INVALID_KEY_TITLE = "API Key inválida";
inline constexpr std::string_view INVALID_KEY_MESSAGE = "La API Key contiene caracteres no válidos.";

// False when the key holds a control character (a pasted line break, NUL, DEL, a C1 code):
// such a key would break or add lines in the request's headers, so it is never sent.
bool api_key_is_valid(std::string_view key);

}  // namespace morvesk
