/*
 * Filters decoded text one code point at a time and encodes each again, so the byte limit is
 * checked per whole character.
 */
#include "engine/text/frame_text.h"

#include "engine/text/utf8.h"

namespace morvesk {
namespace {

bool is_control(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

std::string clean_frame_text(std::string_view text, bool keep_line_breaks, std::size_t max_bytes)
{
    const std::u32string code_points = utf8::decode(text);
    std::string clean;
    std::string piece;
    for (std::size_t i = 0; i < code_points.size(); ++i) {
        char32_t c = code_points[i];
        if (c == U'\r' && keep_line_breaks) {
            if (i + 1 < code_points.size() && code_points[i + 1] == U'\n') {
                continue;  // CR LF counts as one break
            }
            c = U'\n';
        }
        // Without `keep_line_breaks` a break is dropped and nothing takes its place: "a\nb"
        // becomes "ab".
        if (is_control(c) && !(keep_line_breaks && c == U'\n')) {
            continue;
        }
        piece.clear();
        utf8::append(piece, c);
        // Checked before appending: with a limit of 4, "abcé" ends as "abc", since "é" needs two
        // bytes.
        if (clean.size() + piece.size() > max_bytes) {
            break;
        }
        clean += piece;
    }
    return clean;
}

}  // namespace morvesk
