#include "engine/composer.h"

#include <random>

#include "engine/utf8.h"

namespace morvesk {
namespace {

std::mt19937& random_engine()
{
    thread_local std::mt19937 engine = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937(seed);
    }();
    return engine;
}

template <std::size_t N>
std::string_view pick(const std::array<std::string_view, N>& list)
{
    std::uniform_int_distribution<std::size_t> index(0, N - 1);
    return list[index(random_engine())];
}

bool is_forbidden_in_file_name(char32_t code_point)
{
    return std::u32string_view(U"<>:\"/\\|?*").find(code_point) != std::u32string_view::npos;
}

constexpr std::size_t MAX_STEM_CODE_POINTS = 90;

}  // namespace

std::string create_title()
{
    std::uniform_int_distribution<int> pattern(1, 4);
    std::string title;
    switch (pattern(random_engine())) {
    case 1:
        title.append(pick(TITLE_FIRST)).append(" ").append(pick(TITLE_SECOND));
        break;
    case 2:
        title.append(pick(TITLE_FIRST)).append(" ").append(pick(TITLE_THIRD));
        break;
    case 3:
        title.append(pick(TITLE_SECOND)).append(": ").append(pick(TITLE_FIRST));
        break;
    default:
        title.append(pick(TITLE_FIRST)).append(" y ").append(utf8::lower_first(pick(TITLE_FIRST)));
        break;
    }
    return title;
}

std::string create_prompt()
{
    std::string prompt;
    prompt.append(pick(PROMPT_STYLES)).append(" ").append(pick(PROMPT_TEMPOS));
    prompt.append(", canción completa con voz masculina. Tema: ").append(pick(PROMPT_STORIES));
    prompt.append(". Letra profesional, versos narrativos, coro pegajoso y producción moderna.");
    return prompt;
}

std::string clean_filename(std::string_view value)
{
    std::u32string stem;
    bool space_pending = false;
    for (const char32_t code_point : utf8::decode(value)) {
        if (is_forbidden_in_file_name(code_point)) {
            continue;
        }
        if (utf8::is_white_space(code_point)) {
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
