/*
 * Checks the text made for each song: random titles and prompts, the lower-casing of an initial,
 * and the turning of a title into a file name stem. The random tests first build each possible
 * result from the test catalogue together with its parts, then draw thousands of times; a result
 * outside that table fails at once, and a part still undrawn at the end fails too. The other tests
 * are tables of input and expected output.
 */
#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/run/composer.h"
#include "engine/text/clean_filename.h"
#include "engine/text/utf8.h"
#include "title_catalogue.h"

namespace morvesk {
namespace {

// The number of draws makes a word or pick that never shows up a fault, not chance: the
// rarest one is missed with a probability below 1e-18.
constexpr int DRAWS = 3000;

template <std::size_t N>
void expect_every_entry_drawn(const std::array<std::string_view, N>& list,
                              const std::set<std::string, std::less<>>& drawn)
{
    for (const auto entry : list) {
        EXPECT_TRUE(drawn.contains(entry)) << "never drawn: " << entry;
    }
}

TEST(Composer, TitlesUseOnlyListedWordsAndReachEveryWordAndPattern)
{
    // Each title with the pattern and the list entries that make it.
    struct Parts {
        int pattern;
        std::vector<std::string> entries;
    };
    std::map<std::string, Parts> possible;
    for (std::size_t f = 0; f < test::FIRST_WORDS.size(); ++f) {
        const std::string first(test::FIRST_WORDS[f]);
        for (const auto second : test::SECOND_PHRASES) {
            possible[first + " " + std::string(second)] = {1, {first, std::string(second)}};
            possible[std::string(second) + ": " + first] = {3, {std::string(second), first}};
        }
        for (const auto third : test::THIRD_PHRASES) {
            possible[first + " " + std::string(third)] = {2, {first, std::string(third)}};
        }
        // FIRST_WORDS_LOWER runs parallel to FIRST_WORDS, so o names the same word in both. The
        // title shows the lower-case form, but the entry kept is the listed spelling, because that
        // is what the check at the end looks for.
        for (std::size_t o = 0; o < test::FIRST_WORDS.size(); ++o) {
            possible[first + " y " + std::string(test::FIRST_WORDS_LOWER[o])] = {
                4, {first, std::string(test::FIRST_WORDS[o])}};
        }
    }
    // 1176 titles from patterns 1 and 3, 336 from pattern 2 and 784 from pattern 4 make 2296. Two
    // patterns giving the same text would overwrite each other in the map, so a full count also
    // proves that a title belongs to one pattern.
    ASSERT_EQ(possible.size(), 28u * 21 * 2 + 28 * 12 + 28 * 28);

    std::set<int> patterns_seen;
    std::set<std::string, std::less<>> entries_seen;
    for (int draw = 0; draw < DRAWS; ++draw) {
        const std::string title = create_title();
        const auto found = possible.find(title);
        ASSERT_NE(found, possible.end()) << title;
        patterns_seen.insert(found->second.pattern);
        entries_seen.insert(found->second.entries.begin(), found->second.entries.end());
    }
    EXPECT_EQ(patterns_seen, (std::set<int>{1, 2, 3, 4}));
    expect_every_entry_drawn(test::FIRST_WORDS, entries_seen);
    expect_every_entry_drawn(test::SECOND_PHRASES, entries_seen);
    expect_every_entry_drawn(test::THIRD_PHRASES, entries_seen);
}

TEST(Composer, PromptFollowsTheTemplateAndReachesEveryPick)
{
    // Each prompt with its style, tempo and story.
    std::map<std::string, std::vector<std::string>> possible;
    for (const auto style : test::STYLES) {
        for (const auto tempo : test::TEMPOS) {
            for (const auto story : test::STORIES) {
                possible[test::prompt_of(style, tempo, story)] = {
                    std::string(style), std::string(tempo), std::string(story)};
            }
        }
    }
    ASSERT_EQ(possible.size(), 120u);
    // One prompt written out in full ties prompt_of to the exact wording; the draws below only
    // compare create_prompt with what prompt_of builds.
    EXPECT_EQ(test::prompt_of("Trap latino", "90 BPM",
                              "un amor perdido que sigue vivo en los recuerdos"),
              "Trap latino 90 BPM, canción completa con voz masculina. Tema: un amor perdido que "
              "sigue vivo en los recuerdos. Letra profesional, versos narrativos, coro pegajoso y "
              "producción moderna.");

    std::set<std::string, std::less<>> picks_seen;
    for (int draw = 0; draw < DRAWS; ++draw) {
        const std::string prompt = create_prompt();
        const auto found = possible.find(prompt);
        ASSERT_NE(found, possible.end()) << prompt;
        picks_seen.insert(found->second.begin(), found->second.end());
    }
    expect_every_entry_drawn(test::STYLES, picks_seen);
    expect_every_entry_drawn(test::TEMPOS, picks_seen);
    expect_every_entry_drawn(test::STORIES, picks_seen);
}

TEST(Composer, LowerFirstChangesOnlyTheInitialLetter)
{
    // Covers letters whose small form lies at different distances: É to é is 32 code points away,
    // Ł to ł one, and Ÿ goes from U+0178 back to U+00FF. The sign × sits among the Latin-1
    // capitals but has no small form.
    const struct {
        std::string word;
        std::string expected;
    } cases[] = {
        {"Sueños", "sueños"},
        {"Kilómetros", "kilómetros"},
        {"ÁNGEL", "áNGEL"},
        {"Ñandú", "ñandú"},
        {"Élan", "élan"},
        {"Ÿ", "ÿ"},
        {"Łódź", "łódź"},
        {"Ĺ", "ĺ"},
        {"×", "×"},
        {"already", "already"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8::lower_first(c.word), c.expected) << c.word;
    }
}

std::string repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

TEST(CleanFilename, Cases)
{
    // Folding is shown by "a : b", where dropping the colon leaves two spaces that become one. In
    // the last three rows each ill-formed byte gives its own U+FFFD, for example three for an
    // encoded surrogate. The literals with FF and FFFD are split because an escape and the hex
    // letters c and d after it are best kept apart: a \x escape would take them in.
    const struct {
        std::string value;
        std::string expected;
    } cases[] = {
        {"Bajo la Lluvia: Ecos", "Bajo la Lluvia Ecos"},
        {"a\tb\n c", "a b c"},
        {"   x   ", "x"},
        {"a : b", "a b"},
        {"<>:\"/\\|?*", "cancion"},
        {" \t\r\n ", "cancion"},
        {"", "cancion"},
        {"Señales de Mi Tierra", "Señales de Mi Tierra"},
        {"¿Qué? <Vivo>", "¿Qué Vivo"},
        // Unicode white space of every kind folds to one space.
        {"a\u00A0b\u2003c\u3000d\u2028e\u2029f\u0085g\u1680h\u202Fi\u205Fj\u2000k\u200Al\v\fm",
         "a b c d e f g h i j k l m"},
        // Zero-width space is not white space.
        {"a\u200Bb", "a\u200Bb"},
        // Folding comes before the cut to 90.
        {"x" + std::string(200, ' ') + "y", "x y"},
        {std::string(100, 'a'), std::string(90, 'a')},
        {repeated("ñ", 100), repeated("ñ", 90)},
        {repeated("\U0001F3B5", 95), repeated("\U0001F3B5", 90)},
        {repeated("é", 89) + "xyz", repeated("é", 89) + "x"},
        // Bytes outside a well-formed sequence become U+FFFD.
        {"ab\xFF" "cd", "ab\uFFFD" "cd"},
        {"ab\xC3", "ab\uFFFD"},
        {"\xC0\xAF", "\uFFFD\uFFFD"},
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clean_filename(c.value), c.expected) << "input: " << c.value;
    }
}

TEST(CleanFilename, CutNeverSplitsACharacter)
{
    // Each group is five code points in 11 bytes, so 40 groups hold 200 code points and the cut at
    // 90 falls after the 18th group. A cut at 90 bytes would instead land inside the ñ of the
    // ninth.
    const std::string mixed = repeated("añ\U0001F3B5€ ", 40);
    const std::string stem = clean_filename(mixed);
    EXPECT_EQ(utf8::decode(stem).size(), 90u);
    EXPECT_EQ(utf8::encode(utf8::decode(stem)), stem);  // a broken sequence would not survive this
    EXPECT_EQ(utf8::decode(stem).find(utf8::REPLACEMENT), std::u32string::npos);
}

}  // namespace
}  // namespace morvesk
