/*
 * Converts between UTF-8 bytes and code points, and classifies or lowers single code points. One
 * function, decode_one, judges whether a sequence is well formed, and decode, sequence_length,
 * is_well_formed and lower_first all rest on it, reading a length of 0 as malformed. In the other
 * direction, append writes the bytes for both encode and lower_first. Nothing here keeps state
 * between calls.
 */
#include "engine/text/utf8.h"

namespace morvesk::utf8 {
namespace {

bool is_continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

struct Decoded {
    char32_t code_point;
    std::size_t length;  // 0 when the bytes at the position are not well formed
};

// Bounds per lead byte follow the well-formed table of the Unicode standard, which
// rules out overlong forms, surrogates and values past U+10FFFF.
Decoded decode_one(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t value = 0;
    // These bound the second byte only; later bytes take the full range 80 to BF. After ED, for
    // example, A0 is refused because it would begin U+D800.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        // Bytes 80 to C1 and F5 to FF never start a well-formed sequence.
        return {REPLACEMENT, 0};
    }
    // Has to come before the reads below: a sequence cut short by the end of the text counts as
    // malformed.
    if (at + length > text.size()) {
        return {REPLACEMENT, 0};
    }
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (second < low || second > high) {
        return {REPLACEMENT, 0};
    }
    // Each further byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    value = (value << 6) | (second & 0x3F);
    for (std::size_t i = 2; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if (!is_continuation(next)) {
            return {REPLACEMENT, 0};
        }
        value = (value << 6) | (next & 0x3F);
    }
    return {value, length};
}

}  // namespace

std::u32string decode(std::string_view text)
{
    std::u32string code_points;
    // Every code point uses up at least one byte, so the byte count is always room enough.
    code_points.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const Decoded one = decode_one(text, at);
        code_points.push_back(one.code_point);
        // After a malformed byte only that byte is skipped and the next is tried afresh: E2 82 41
        // gives two replacements, then A.
        at += one.length == 0 ? 1 : one.length;
    }
    return code_points;
}

std::size_t sequence_length(std::string_view text, std::size_t at)
{
    return decode_one(text, at).length;
}

bool is_well_formed(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = sequence_length(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

void append(std::string& out, char32_t code_point)
{
    // These values have no UTF-8 form; replacing them keeps the output well formed.
    if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
        code_point = REPLACEMENT;
    }
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

std::string encode(std::u32string_view code_points)
{
    std::string out;
    out.reserve(code_points.size());
    for (const char32_t code_point : code_points) {
        append(out, code_point);
    }
    return out;
}

bool is_white_space(char32_t code_point)
{
    switch (code_point) {
    case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D:
    case 0x0020: case 0x0085: case 0x00A0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return code_point >= 0x2000 && code_point <= 0x200A;
    }
}

char32_t to_lower_latin(char32_t code_point)
{
    if (code_point >= U'A' && code_point <= U'Z') {
        return code_point + 0x20;
    }
    // U+00D7 is the multiplication sign, which sits among the capitals and has no lower case.
    if (code_point >= 0xC0 && code_point <= 0xDE && code_point != 0xD7) {
        return code_point + 0x20;
    }
    // Latin Extended-A pairs capital and small letters side by side, with the pairing
    // shifted by one in the middle of the block.
    const bool even_capitals = (code_point >= 0x100 && code_point <= 0x137 && code_point != 0x130) ||
                               (code_point >= 0x14A && code_point <= 0x177);
    // U+0100 becomes U+0101, while U+0101 is odd, already small, and falls through unchanged.
    if (even_capitals && code_point % 2 == 0) {
        return code_point + 1;
    }
    const bool odd_capitals = (code_point >= 0x139 && code_point <= 0x148) ||
                              (code_point >= 0x179 && code_point <= 0x17E);
    // Here the capitals are odd: U+0139 becomes U+013A.
    if (odd_capitals && code_point % 2 == 1) {
        return code_point + 1;
    }
    if (code_point == 0x130) {
        return U'i';
    }
    // The small partner of this capital lies back in Latin-1, not beside it.
    if (code_point == 0x178) {
        return 0xFF;
    }
    return code_point;
}

std::string lower_first(std::string_view word)
{
    if (word.empty()) {
        return {};
    }
    const Decoded first = decode_one(word, 0);
    if (first.length == 0) {
        // A malformed start returns the word byte for byte, with no replacement character put in.
        return std::string(word);
    }
    std::string out;
    // The letter is encoded anew because its size can change: U+0130 takes two bytes, the i it
    // becomes only one.
    append(out, to_lower_latin(first.code_point));
    out.append(word.substr(first.length));
    return out;
}

}  // namespace morvesk::utf8
