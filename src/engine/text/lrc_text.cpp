#include "engine/text/lrc_text.h"

#include <cstdio>

#include "engine/text/frame_text.h"

namespace morvesk {

std::string lrc_stamp(std::int64_t ms)
{
    if (ms < 0) ms = 0;
    // Cuts rather than rounds: 83456 ms gives 8345 hundredths, so 1 minute, 23 seconds and 45,
    // "01:23.45".
    const std::int64_t hundredths = ms / 10;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02lld:%02lld.%02lld", static_cast<long long>(hundredths / 6000),
                  static_cast<long long>(hundredths / 100 % 60), static_cast<long long>(hundredths % 100));
    return stamp;
}

namespace {

// Brackets open a time stamp or a header in a player's eyes: none may come from a title
// or a sung line.
std::string without_brackets(std::string text)
{
    for (char& c : text) {
        if (c == '[') {
            c = '(';
        } else if (c == ']') {
            c = ')';
        }
    }
    return text;
}

// "m:ss", minutes as many as there are.
std::string length_text(std::int64_t ms)
{
    const std::int64_t seconds = ms / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

}  // namespace

std::string lrc_text(const std::string& title, std::optional<std::int64_t> length_ms,
                     const std::vector<TimedLine>& lines)
{
    std::string text = "\xEF\xBB\xBF";
    text += "[ti:" + without_brackets(clean_frame_text(title, false, FRAME_TEXT_MAX_BYTES)) + "]\r\n";
    if (length_ms && *length_ms > 0) {
        text += "[length:" + length_text(*length_ms) + "]\r\n";
    }
    for (const TimedLine& line : lines) {
        text += "[" + lrc_stamp(line.start_ms) + "]" + without_brackets(clean_frame_text(line.text, false, FRAME_TEXT_MAX_BYTES)) + "\r\n";
    }
    return text;
}

}  // namespace morvesk
