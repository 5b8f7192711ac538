#include "engine/run/composer.h"

#include <random>

#include "engine/text/utf8.h"

namespace morvesk {
namespace {

// std::mt19937's numbers under a type of its own. GCC for Windows lets a static Qt's
// calls into its copy of std::mt19937 rely on registers that copy leaves alone; the
// linker may keep this file's copy instead, and Qt's random file names then crash.
using TitleEngine = std::mersenne_twister_engine<unsigned long long, 32, 624, 397, 31, 0x9908b0df, 11,
                                                 0xffffffff, 7, 0x9d2c5680, 15, 0xefc60000, 18, 1812433253>;

TitleEngine& random_engine()
{
    thread_local TitleEngine engine = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return TitleEngine(seed);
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
