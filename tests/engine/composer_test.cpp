/*
 * Checks the random titles and prompts against the full set of texts they may be, and the text
 * helpers against fixed tables. The random tests draw many times and ask two things: that no draw
 * falls outside the set and that the draws cover the patterns or picks. The table tests fix how
 * letters are lowered and how a title becomes a file name.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "engine/composer.h"
#include "engine/utf8.h"
#include "title_catalogue.h"

namespace morvesk {
namespace {

TEST(Composer, TitlesUseOnlyListedWordsAndReachEveryPattern)
{
    // Maps each possible title to the number of the pattern that yields it, so one lookup both
    // validates a title and tells which pattern was drawn.
    const std::map<std::string, int> possible = test::every_possible_title();
    std::set<int> patterns_seen;
    for (int draw = 0; draw < 2000; ++draw) {
        const std::string title = create_title();
        const auto found = possible.find(title);
        ASSERT_NE(found, possible.end()) << title;
        patterns_seen.insert(found->second);
    }
    EXPECT_EQ(patterns_seen, (std::set<int>{1, 2, 3, 4}));
}

TEST(Composer, PromptFollowsTheTemplateAndReachesEveryPick)
{
    std::set<std::string> prompts;
    for (int draw = 0; draw < 1000; ++draw) {
        prompts.insert(create_prompt());
    }
    // Built from the same lists the composer exports, so a new style, tempo or story needs no
    // change here, though it does raise the number of draws needed.
    std::set<std::string> expected;
    for (const auto style : PROMPT_STYLES) {
        for (const auto tempo : PROMPT_TEMPOS) {
            for (const auto story : PROMPT_STORIES) {
                expected.insert(std::string(style) + " " + std::string(tempo) +
                                ", canción completa con voz masculina. Tema: " + std::string(story) +
                                ". Letra profesional, versos narrativos, coro pegajoso y producción moderna.");
            }
        }
    }
    // No prompt may lie outside the expected set; once that holds, equal sizes mean equal sets.
    for (const std::string& prompt : prompts) {
        EXPECT_TRUE(expected.contains(prompt)) << prompt;
    }
    // 120 combinations, 1000 draws: all but certainly every one appears.
    EXPECT_EQ(prompts.size(), expected.size());
}

TEST(Composer, LowerFirstChangesOnlyTheInitialLetter)
{
    // Lowering is not a fixed step through the code points: "Ÿ" and "ÿ" lie far apart, and "×"
    // sits among the accented capitals yet has no lower case. Adding 32 to it would give "÷". In
    // "ÁNGEL" the later capitals stay.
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
    // Forbidden characters go before spaces are folded: "a : b" loses its colon, and the two
    // spaces left become one. A name with nothing left becomes "cancion". The limit is 90
    // characters, not bytes, so 90 "ñ" stay although they take 180 bytes. Malformed input gives
    // one U+FFFD for each bad byte in these cases. The literal with \xFF is split because the
    // escape would otherwise take in the "cd" that follows.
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
    // Five characters of 1, 2, 4, 3 and 1 bytes, 200 characters in all. The first 90 are 18 whole
    // groups ending in a space, so a length of 90 also means that the end is not trimmed after the
    // cut.
    const std::string mixed = repeated("añ\U0001F3B5€ ", 40);
    const std::string stem = clean_filename(mixed);
    EXPECT_EQ(utf8::decode(stem).size(), 90u);
    EXPECT_EQ(utf8::encode(utf8::decode(stem)), stem);  // a broken sequence would not survive this
    EXPECT_EQ(utf8::decode(stem).find(utf8::REPLACEMENT), std::u32string::npos);
}

}  // namespace
}  // namespace morvesk
