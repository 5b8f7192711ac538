/*
 * Builds random song titles and prompts by joining fragments from the constant lists. Both
 * builders draw through pick, which takes its randomness from one engine per thread, so concurrent
 * callers need no lock and every draw moves that thread's sequence on.
 */
#include "engine/run/composer.h"

#include <random>

#include "engine/text/utf8.h"

namespace morvesk {
namespace {

std::mt19937& random_engine()
{
    // Seeded on a thread's first call only; later calls carry on the same sequence instead of
    // paying for a new seed.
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
    // Both bounds are inclusive, hence N - 1; an empty list would wrap it to the largest size_t.
    std::uniform_int_distribution<std::size_t> index(0, N - 1);
    return list[index(random_engine())];
}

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
        // The second word stands mid-title, so it goes through lower_first.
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

}  // namespace morvesk
