#include "engine/text/log_text.h"

#include "engine/text/utf8.h"

namespace morvesk {
namespace {

constexpr char32_t ELLIPSIS = 0x2026;

bool is_unsafe(char32_t code_point)
{
    if (code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F)) {
        return true;  // C0, DEL and C1: line breaks and the start of terminal escapes
    }
    switch (code_point) {
    case 0x061C: case 0x200E: case 0x200F: case 0x2028: case 0x2029:
        return true;
    default:
        return (code_point >= 0x202A && code_point <= 0x202E) || (code_point >= 0x2066 && code_point <= 0x2069);
    }
}

}  // namespace

std::string clean_for_log(std::string_view text)
{
    // No code point takes more than four bytes, so this prefix tells whether the text is
    // too long without decoding all of a huge answer.
    constexpr std::size_t ENOUGH_BYTES = 4 * (LOG_TEXT_MAX_CODE_POINTS + 1);
    std::u32string code_points = utf8::decode(text.substr(0, ENOUGH_BYTES));
    if (code_points.size() > LOG_TEXT_MAX_CODE_POINTS) {
        code_points.resize(LOG_TEXT_MAX_CODE_POINTS - 1);
        code_points.push_back(ELLIPSIS);
    }
    for (char32_t& code_point : code_points) {
        if (is_unsafe(code_point)) {
            code_point = utf8::REPLACEMENT;
        }
    }
    return utf8::encode(code_points);
}

}  // namespace morvesk
