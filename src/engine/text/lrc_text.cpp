/*
 * Formats timed lines as LRC text. The title is cleaned here, while each line's text goes in as it
 * stands.
 */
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

std::string lrc_text(const std::string& title, std::optional<std::int64_t> length_ms,
                     const std::vector<TimedLine>& lines)
{
    std::string text = "\xEF\xBB\xBF";
    text += "[ti:" + clean_frame_text(title, false, FRAME_TEXT_MAX_BYTES) + "]\r\n";
    if (length_ms && *length_ms > 0) {
        // The first five characters leave out the hundredths: "01:23.45" becomes "01:23".
        text += "[length:" + lrc_stamp(*length_ms).substr(0, 5) + "]\r\n";
    }
    for (const TimedLine& line : lines) {
        text += "[" + lrc_stamp(line.start_ms) + "]" + line.text + "\r\n";
    }
    return text;
}

}  // namespace morvesk
