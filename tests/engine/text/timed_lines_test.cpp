/*
 * Checks the way from the service's timed words to the text of an LRC file. group_timed_lines()
 * turns words with times in seconds into sung lines with times in milliseconds, and lrc_text()
 * writes such lines under a title and length header, using the stamp format that lrc_stamp() is
 * tested for. Most checks are tables whose case names appear in the failure message. The rest
 * cover limits on size and odd stamps.
 */
#include "engine/text/lrc_text.h"
#include "engine/text/timed_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace morvesk {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// An empty length_ms means the song's length is unknown, and then no line is dropped for coming
// too late.
struct GroupingCase {
    const char* name;
    std::vector<TimedWord> words;
    std::optional<std::int64_t> length_ms;
    std::vector<TimedLine> lines;
};

TEST(TimedLines, WordsAreGroupedIntoSungLines)
{
    // A line takes the time of its first word that leaves sung text: in the split marker case "["
    // at 0.5 s leaves nothing, so the line starts at 1000 ms. A line break inside a word ends the
    // line. Infinity counts as no time, just like NaN and negatives, and lines with equal times
    // keep the order of their words.
    const std::vector<GroupingCase> cases = {
        {"a marker glued to the first word goes",
         {{"[Verse]\nCamino ", 1.36}, {"del ", 1.79}, {"sol\n", 2.2}, {"Otra ", 4.0}, {"vez", 4.5}},
         {},
         {{1360, "Camino del sol"}, {4000, "Otra vez"}}},
        {"a marker line of its own and blank lines go",
         {{"Uno\n\n", 0.5}, {"[Chorus]\n", 9.0}, {"Dos", 10.0}},
         {},
         {{500, "Uno"}, {10000, "Dos"}}},
        {"accents and a line past a minute",
         {{"Canción ", 61.25}, {"del ", 61.5}, {"corazón", 62.0}},
         {},
         {{61250, "Canción del corazón"}}},
        {"a marker inside a line",
         {{"Ay ", 3.0}, {"[Bridge] ", 3.5}, {"no", 4.0}},
         {},
         {{3000, "Ay no"}}},
        {"lines come out in time order",
         {{"Tarde\n", 20.0}, {"Temprano\n", 5.0}},
         {},
         {{5000, "Temprano"}, {20000, "Tarde"}}},
        {"NaN and negative times take the time before",
         {{"Uno\n", 2.0}, {"Dos\n", NaN}, {"Tres\n", -4.0}, {"Cuatro", std::numeric_limits<double>::infinity()}},
         {},
         {{2000, "Uno"}, {2000, "Dos"}, {2000, "Tres"}, {2000, "Cuatro"}}},
        {"a first word without a time starts at zero", {{"Hola", NaN}}, {}, {{0, "Hola"}}},
        {"lines past the song's end go",
         {{"Dentro\n", 100.0}, {"Fuera", 500.0}},
         std::int64_t{120000},
         {{100000, "Dentro"}}},
        {"control characters in words go", {{"Ho\x01la\r\n", 1.0}}, {}, {{1000, "Hola"}}},
        {"a marker split across words goes whole",
         {{"[", 0.5}, {"00:00.00]texto ", 1.0}, {"sigue", 1.5}},
         {},
         {{1000, "texto sigue"}}},
        {"a marker split across three words goes whole",
         {{"Ay [Ver", 2.0}, {"se", 2.5}, {"] no", 3.0}},
         {},
         {{2000, "Ay no"}}},
        {"nothing sung, no lines", {{"[Instrumental]", 0.0}, {"  \n ", 1.0}}, {}, {}},
        {"no words, no lines", {}, {}, {}},
    };
    for (const GroupingCase& test : cases) {
        EXPECT_EQ(group_timed_lines(test.words, test.length_ms), test.lines) << test.name;
    }
}

TEST(TimedLines, EndlessWordsStayBounded)
{
    // 50,000 one-word lines, 10 ms apart, must be cut to exactly the maximum.
    std::vector<TimedWord> words;
    for (int i = 0; i < 50'000; ++i) words.push_back({"la\n", i * 0.01});
    EXPECT_EQ(group_timed_lines(words, {}).size(), MAX_TIMED_LINES);

    // 20,000 words of 7 bytes without a line break make 140,000 bytes, so here the bound on a
    // single line has to act.
    const std::vector<TimedWord> one_line(20'000, TimedWord{"lalala ", 1.0});
    for (const TimedLine& line : group_timed_lines(one_line, {})) {
        EXPECT_LE(line.text.size(), MAX_TIMED_LINE_BYTES);
    }
}

TEST(LrcText, StampsAndFile)
{
    // Hundredths are cut, not rounded: 61,259 ms gives .25. Minutes grow to three digits instead
    // of turning into hours, and a negative time counts as zero.
    EXPECT_EQ(lrc_stamp(0), "00:00.00");
    EXPECT_EQ(lrc_stamp(1360), "00:01.36");
    EXPECT_EQ(lrc_stamp(61'259), "01:01.25");
    EXPECT_EQ(lrc_stamp(6'000'000), "100:00.00");
    EXPECT_EQ(lrc_stamp(-5), "00:00.00");

    // 185,400 ms is 185 whole seconds, hence 03:05. The file starts with a UTF-8 byte-order mark
    // and its lines end in CR LF.
    EXPECT_EQ(lrc_text("Sueños de Cristal", 185'400, {{1360, "Camino del sol"}, {61'000, "Otra vez"}}),
              "\xEF\xBB\xBF[ti:Sueños de Cristal]\r\n[length:03:05]\r\n[00:01.36]Camino del sol\r\n"
              "[01:01.00]Otra vez\r\n");
    // Without a length there is no length header, and a line break in the title is removed so that
    // the header stays on one line.
    EXPECT_EQ(lrc_text("Dos\nlíneas", {}, {}), "\xEF\xBB\xBF[ti:Doslíneas]\r\n");
}

// No title or sung line may make a time stamp or a header of its own, and a length past
// 99 minutes keeps its seconds.
TEST(LrcText, TextsNeverMakeStampsOrHeaders)
{
    // Square brackets inside texts become round ones and line breaks go, so no text can open a
    // stamp or header. For the length, 6,067,900 ms is 6067 seconds, which is 101 minutes and 7
    // seconds.
    const struct {
        const char* name;
        std::string title;
        std::optional<std::int64_t> length_ms;
        std::vector<TimedLine> lines;
        std::string file;  // after the byte-order mark
    } cases[] = {
        {"a line starting with a stamp", "T", {}, {{1000, "[00:00.00]texto"}}, "[ti:T]\r\n[00:01.00](00:00.00)texto\r\n"},
        {"a title closing its header", "A] [ar:Otro", {}, {}, "[ti:A) (ar:Otro]\r\n"},
        {"a line holding a line break", "T", {}, {{0, "uno\r\n[01:00.00]dos"}}, "[ti:T]\r\n[00:00.00]uno(01:00.00)dos\r\n"},
        {"a length of 100 minutes", "T", 6'000'000, {}, "[ti:T]\r\n[length:100:00]\r\n"},
        {"a length of 101 minutes 7 seconds", "T", 6'067'900, {}, "[ti:T]\r\n[length:101:07]\r\n"},
        {"a length under a second", "T", 400, {}, "[ti:T]\r\n[length:00:00]\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lrc_text(c.title, c.length_ms, c.lines), "\xEF\xBB\xBF" + c.file) << c.name;
    }
}

}  // namespace
}  // namespace morvesk
