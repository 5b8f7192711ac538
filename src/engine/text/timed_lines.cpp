#include "engine/text/timed_lines.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "engine/text/frame_text.h"

namespace morvesk {
namespace {

constexpr double MAX_SECONDS = 24.0 * 3600;

// NaN, infinite, negative and over-long times are refused, which also keeps the later conversion
// to whole milliseconds in range.
bool usable(double seconds)
{
    return std::isfinite(seconds) && seconds >= 0 && seconds <= MAX_SECONDS;
}

// The text without bracketed section markers, each character with the time of the word
// it came from; an unclosed '[' is kept as text. Taken out of the whole line, so that a
// marker split across words goes too.
struct SungText {
    std::string text;
    std::vector<std::int64_t> ms;
};

SungText without_markers(const std::string& text, const std::vector<std::int64_t>& ms)
{
    SungText kept;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '[') {
            const std::size_t close = text.find(']', at);
            if (close != std::string::npos) {
                at = close + 1;
                continue;
            }
        }
        kept.ms.push_back(ms[at]);
        kept.text += text[at++];
    }
    return kept;
}

// Spaces left where a marker was taken out fold into one; none at either end.
std::string folded_spaces(const std::string& text)
{
    std::string folded;
    for (const char c : text) {
        const bool space = c == ' ' || c == '\t';
        // Tabs are stored as spaces, so comparing with ' ' alone is enough to catch a mixed run.
        if (space && (folded.empty() || folded.back() == ' ')) continue;
        folded += space ? ' ' : c;
    }
    if (!folded.empty() && folded.back() == ' ') folded.pop_back();
    return folded;
}

struct Builder {
    std::vector<TimedLine> lines;
    std::string text;
    std::vector<std::int64_t> ms;  // the time of the word each byte of `text` came from

    void add(std::string_view piece, std::int64_t word_ms)
    {
        text += piece;
        ms.insert(ms.end(), piece.size(), word_ms);
    }
    void end_line()
    {
        const SungText sung = without_markers(text, ms);
        const std::size_t first = sung.text.find_first_not_of(" \t");
        std::string line = folded_spaces(clean_frame_text(sung.text, false, MAX_TIMED_LINE_BYTES));
        if (!line.empty() && first != std::string::npos && lines.size() < MAX_TIMED_LINES) {
            lines.push_back({sung.ms[first], std::move(line)});
        }
        text.clear();
        ms.clear();
    }
};

}  // namespace

std::vector<TimedLine> group_timed_lines(const std::vector<TimedWord>& words,
                                         std::optional<std::int64_t> length_ms)
{
    Builder builder;
    std::int64_t last_ms = 0;
    for (const TimedWord& word : words) {
        // A word with an unusable time takes that of the last usable one, or 0 if none came
        // before.
        if (usable(word.start_s)) last_ms = std::llround(word.start_s * 1000);
        std::string_view text = word.text;
        // For "la\nvida", "la" closes the current line and "vida" opens the next, both with this
        // word's time.
        for (std::size_t brk; (brk = text.find('\n')) != std::string_view::npos; text.remove_prefix(brk + 1)) {
            builder.add(text.substr(0, brk), last_ms);
            builder.end_line();
        }
        builder.add(text, last_ms);
        // Long garbage without a line break still ends in bounded lines.
        if (builder.text.size() > 4 * MAX_TIMED_LINE_BYTES) builder.end_line();
    }
    // The last line often has no break after it and would be lost without this call.
    builder.end_line();

    std::vector<TimedLine> lines = std::move(builder.lines);
    if (length_ms) {
        // A line that starts exactly at the end of the song is kept.
        std::erase_if(lines, [&](const TimedLine& line) { return line.start_ms > *length_ms; });
    }
    // Word times may run backwards, so the lines need sorting; a stable sort keeps those with
    // equal times in sung order.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const TimedLine& a, const TimedLine& b) { return a.start_ms < b.start_ms; });
    return lines;
}

}  // namespace morvesk
