#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/service/http.h"

namespace morvesk {

// Whether a successful answer to an audio download may hold audio. A refusal says why it
// plainly does not (a web page, JSON, or a body encoded although the program never asks
// for that), for the log line, and never quotes the answer's own header values.
Status may_hold_audio(const http::Head& head);

// How the first bytes of a body read. The service sends MP3 (an ID3 tag or a frame
// header); WAVE, FLAC, Ogg and ISO (ftyp) files pass too, in case it changes format.
enum class AudioStart { audio, not_audio, too_short };
inline constexpr std::size_t AUDIO_SIGNATURE_BYTES = 12;  // enough to tell every one apart
AudioStart audio_start(std::string_view first_bytes);

}  // namespace morvesk
