#pragma once

#include <optional>
#include <string>

#include "engine/service/http.h"

namespace morvesk {

// Why a successful answer to an audio download plainly holds no audio (a web page, JSON,
// or a body encoded although the program never asks for that), for the log line; nothing
// when it may be audio. Never quotes the answer's own header values.
std::optional<std::string> not_audio_reason(const http::Head& head);

}  // namespace morvesk
