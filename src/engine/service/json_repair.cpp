/*
 * Scans JSON text once from left to right and swaps the few tokens a strict reader refuses for
 * ones it accepts, without checking the structure. The outer loop remembers the last significant
 * character outside strings to know where a value may begin, and hands each string to a helper
 * that returns the place to resume from. Both report to one Repair, which needs its replacements
 * in ascending order without overlap, because it copies the untouched text between them as it
 * goes.
 */
#include "engine/service/json_repair.h"

#include <array>

#include "engine/text/utf8.h"

namespace morvesk {
namespace {

constexpr std::string_view REPLACEMENT_ESCAPE = "\\ufffd";
constexpr std::string_view REPLACEMENT_BYTES = "\xEF\xBF\xBD";
constexpr std::array<std::string_view, 3> NOT_A_NUMBER = {"NaN", "Infinity", "-Infinity"};

// The code unit of a "\uXXXX" escape at `at`, or -1.
long escaped_unit(std::string_view text, std::size_t at)
{
    // Tested first so the reads below stay inside the text; a place at the very end, asked about
    // when looking for the second half of a pair, gives -1.
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') {
        return -1;
    }
    long unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            return -1;
        }
        unit = unit * 16 + digit;
    }
    return unit;
}

bool is_high_surrogate(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool ends_token(std::string_view text, std::size_t at)
{
    // Without this check the start of a longer word, such as NaNs, would be replaced too.
    return at == text.size() || std::string_view(" \t\r\n,]}").find(text[at]) != std::string_view::npos;
}

// The length of NaN, Infinity or -Infinity standing as a whole token at `at`; 0 otherwise.
std::size_t not_a_number_at(std::string_view text, std::size_t at)
{
    for (const std::string_view word : NOT_A_NUMBER) {
        if (text.substr(at, word.size()) == word && ends_token(text, at + word.size())) {
            return word.size();
        }
    }
    return 0;
}

// Copies the text, replacing only where told; builds nothing while nothing is replaced.
class Repair {
public:
    explicit Repair(std::string_view text) : text_(text) {}

    void replace(std::size_t at, std::size_t length, std::string_view by)
    {
        if (!out_) {
            out_.emplace();
            out_->reserve(text_.size() + 16);
        }
        // With [NaN,1], replace(1, 3, "null") appends "[" and "null" and sets copied_ to 4; finish
        // then adds ",1]".
        out_->append(text_.substr(copied_, at - copied_));
        out_->append(by);
        copied_ = at + length;
    }

    std::optional<std::string> finish()
    {
        if (out_) {
            out_->append(text_.substr(copied_));
        }
        return std::move(out_);
    }

private:
    std::string_view text_;
    std::size_t copied_ = 0;
    std::optional<std::string> out_;
};

// Moves past the string whose opening quote is at at - 1; gives the place after its
// closing quote (or the end).
std::size_t repair_string(std::string_view text, std::size_t at, Repair& repair)
{
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"') {
            return at + 1;
        }
        if (c == '\\' && at + 1 == text.size()) {
            return text.size();
        }
        if (c == '\\') {
            const long unit = escaped_unit(text, at);
            if (unit < 0) {
                // Stepping over both characters keeps an escaped quote from ending the string and
                // the second backslash of a pair from starting an escape.
                at += 2;  // another escape, or a broken one the reader refuses
            } else if (is_high_surrogate(unit) && is_low_surrogate(escaped_unit(text, at + 6))) {
                at += 12;
            } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
                // Only this half is replaced: in a high surrogate followed by another high one,
                // the second is judged afresh and may still pair with what follows.
                repair.replace(at, 6, REPLACEMENT_ESCAPE);
                at += 6;
            } else {
                at += 6;
            }
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            const std::size_t length = utf8::sequence_length(text, at);
            if (length == 0) {
                // One byte at a time, so a valid sequence right after a bad byte is kept.
                repair.replace(at, 1, REPLACEMENT_BYTES);
                at += 1;
            } else {
                at += length;
            }
        } else {
            ++at;
        }
    }
    return at;
}

}  // namespace

std::optional<std::string> repaired_json_text(std::string_view text)
{
    Repair repair(text);
    // Starts as a comma so that a NaN opening the text counts as a value.
    char last = ',';  // the last character outside strings that was not white space
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"') {
            at = repair_string(text, at + 1, repair);
            last = '"';
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++at;
            continue;
        }
        if (last == ',' || last == ':' || last == '[') {
            if (const std::size_t length = not_a_number_at(text, at)) {
                repair.replace(at, length, "null");
                at += length;
                // Stands for the end of the null just written, so a second NaN without a comma
                // between is left for the reader to refuse.
                last = 'l';
                continue;
            }
        }
        last = c;
        ++at;
    }
    return repair.finish();
}

}  // namespace morvesk
