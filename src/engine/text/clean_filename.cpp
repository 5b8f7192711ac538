/*
 * Builds the stem in one pass over the decoded code points, so the length limit counts characters
 * rather than bytes and cannot split a UTF-8 sequence.
 */
#include "engine/text/clean_filename.h"

#include "engine/text/utf8.h"

namespace morvesk {
namespace {

bool is_forbidden_in_file_name(char32_t code_point)
{
    return std::u32string_view(U"<>:\"/\\|?*").find(code_point) != std::u32string_view::npos;
}

constexpr std::size_t MAX_STEM_CODE_POINTS = 90;

}  // namespace

std::string clean_filename(std::string_view value)
{
    std::u32string stem;
    bool space_pending = false;
    for (const char32_t code_point : utf8::decode(value)) {
        if (is_forbidden_in_file_name(code_point)) {
            continue;
        }
        if (utf8::is_white_space(code_point)) {
            // The space is written only once another kept character follows, so none starts the
            // stem and a run gives one: " a / b " becomes "a b".
            space_pending = !stem.empty();
            continue;
        }
        if (space_pending) {
            stem.push_back(U' ');
            space_pending = false;
        }
        stem.push_back(code_point);
    }
    if (stem.size() > MAX_STEM_CODE_POINTS) {
        stem.resize(MAX_STEM_CODE_POINTS);
    }
    return stem.empty() ? std::string("cancion") : utf8::encode(stem);
}

}  // namespace morvesk
