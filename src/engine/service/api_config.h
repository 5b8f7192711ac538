#pragma once

#include <string>
#include <string_view>

#include "engine/result.h"

namespace morvesk {

inline constexpr std::string_view CREATE_PATH = "/api/v1/generate";
inline constexpr std::string_view STATUS_PATH = "/api/v1/generate/record-info?taskId={}";
inline constexpr std::string_view CREDIT_PATH = "/api/v1/generate/credit";
inline constexpr std::string_view TIMED_LYRICS_PATH = "/api/v1/generate/get-timestamped-lyrics";
inline constexpr std::string_view WAV_PATH = "/api/v1/wav/generate";
inline constexpr std::string_view WAV_STATUS_PATH = "/api/v1/wav/record-info?taskId=";
inline constexpr std::string_view STEMS_PATH = "/api/v1/vocal-removal/generate";
inline constexpr std::string_view STEMS_STATUS_PATH = "/api/v1/vocal-removal/record-info?taskId=";
// The program never listens for callbacks; the service only insists on an address.
inline constexpr std::string_view CALLBACK_URL = "https://callback.example.com/morvesk/suno";

// The model asked for unless the user chose another the provider lists.
inline constexpr std::string_view DEFAULT_MODEL = "V5";

// Upper-case letters, digits and "_", 1 to 16 of them: the shape of the provider's model
// names, and nothing that could change the body it goes into.
bool model_name_is_valid(std::string_view name);

// The compiled-in base address, or MORVESK_API_BASE_URL when it is safe to send the key
// there: https anywhere, plain http only to a loopback host. Any other value is refused
// rather than replaced, so that the key never goes where the user did not mean it to.
// The address comes without trailing slashes; a refusal says why, in Spanish, for the user.
Result<std::string> choose_api_base_url();

}  // namespace morvesk
