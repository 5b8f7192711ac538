/*
 * Holds two tests for a download, one on the answer's headers and one on the body's first bytes.
 * The header test refuses a few named kinds and lets a missing or unfamiliar media type pass,
 * which leaves the bytes to settle it.
 */
#include "engine/service/audio_answer.h"

#include <algorithm>
#include <string_view>

namespace morvesk {
namespace {

std::string_view trimmed(std::string_view text)
{
    const auto start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        return {};
    }
    return text.substr(start, text.find_last_not_of(" \t") + 1 - start);
}

bool same_ascii_text(std::string_view a, std::string_view b)
{
    // Given both ends, std::equal finds texts of different lengths unequal instead of reading past
    // the shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace

Status may_hold_audio(const http::Head& head)
{
    // The media type without parameters such as "; charset=utf-8".
    const std::string_view content_type = head.content_type;
    // Without a ";" find gives npos and substr keeps the whole value.
    const std::string_view media_type = trimmed(content_type.substr(0, content_type.find(';')));
    if (same_ascii_text(media_type, "text/html")) {
        return fail("la respuesta es una página web, no audio");
    }
    if (same_ascii_text(media_type, "application/json")) {
        return fail("la respuesta es JSON, no audio");
    }
    // No Accept-Encoding goes out, so any encoding would be written to disk as it came.
    const std::string_view encoding = trimmed(head.content_encoding);
    if (!encoding.empty() && !same_ascii_text(encoding, "identity")) {
        return fail("la respuesta llega codificada (Content-Encoding) sin haberlo pedido");
    }
    return {};
}

AudioStart audio_start(std::string_view first_bytes)
{
    // The size is tested first because substr throws when the offset lies past the end.
    const auto at = [first_bytes](std::size_t offset, std::string_view signature) {
        return first_bytes.size() >= offset + signature.size() && first_bytes.substr(offset, signature.size()) == signature;
    };
    // A frame header opens with eleven set bits: FF FB passes, since FB & E0 is E0, and FF D8 does
    // not, since D8 & E0 is C0.
    const bool mpeg_frame = first_bytes.size() >= 2 && static_cast<unsigned char>(first_bytes[0]) == 0xFF &&
                            (static_cast<unsigned char>(first_bytes[1]) & 0xE0) == 0xE0;
    if (at(0, "ID3") || mpeg_frame || at(0, "fLaC") || at(0, "OggS") || (at(0, "RIFF") && at(8, "WAVE")) ||
        at(4, "ftyp")) {
        return AudioStart::audio;
    }
    // Length matters only once no signature has matched: the three bytes "ID3" are already audio,
    // while "RIFF" alone is too short.
    return first_bytes.size() < AUDIO_SIGNATURE_BYTES ? AudioStart::too_short : AudioStart::not_audio;
}

}  // namespace morvesk
