#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/service/http.h"

namespace morvesk {

// Why a successful answer to an audio download plainly holds no audio (a web page, JSON,
// or a body encoded although the program never asks for that), for the log line; nothing
// when it may be audio. Never quotes the answer's own header values.
std::optional<std::string> not_audio_reason(const http::Head& head);

// How the first bytes of a body read. The service sends MP3 (an ID3 tag or a frame
// header); WAVE, FLAC, Ogg and ISO (ftyp) files pass too, in case it changes format.
enum class AudioStart { audio, not_audio, too_short };
inline constexpr std::size_t AUDIO_SIGNATURE_BYTES = 12;  // enough to tell every one apart
AudioStart audio_start(std::string_view first_bytes);

}  // namespace morvesk
