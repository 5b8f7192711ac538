/*
 * Checks how a parsed timed lyrics answer becomes a list of words or an error text, using literal
 * JSON only. Odd entries are skipped or lose their time, while a wrong envelope fails the whole
 * reading.
 */
#include "engine/service/timed_lyrics_answer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace morvesk {
namespace {

using nlohmann::json;

// Five entries give three words: the one without a word and the bare 7 are dropped. Both startS
// and start_s are read, and the line break inside a word is kept.
TEST(TimedLyricsAnswer, ReadsWordsUnderEitherSpelling)
{
    const json answer = json::parse(R"({"code":200,"msg":"success","data":{"alignedWords":[
        {"word":"[Verse]\nCamino ","success":true,"startS":1.36,"endS":1.79,"palign":0},
        {"word":"del ","start_s":1.8,"end_s":2.0,"p_align":0},
        {"word":"sol","startS":"2.1"},
        {"startS":3.0},
        7],"waveformData":[0,1],"hootCer":0.3,"isStreamed":false}})");
    const auto words = read_timed_words(answer);
    ASSERT_TRUE(words) << words.error();
    ASSERT_EQ(words->size(), 3u);
    EXPECT_EQ((*words)[0].text, "[Verse]\nCamino ");
    EXPECT_DOUBLE_EQ((*words)[0].start_s, 1.36);
    EXPECT_DOUBLE_EQ((*words)[1].start_s, 1.8);
    EXPECT_TRUE(std::isnan((*words)[2].start_s));  // a time as text is no time
}

// A list that is empty, null or absent is a successful reading without words. Null data is an
// error, but a code other than 200 is reported first, as the 404 case with null data shows.
TEST(TimedLyricsAnswer, InstrumentalsAndFailures)
{
    struct Case {
        const char* answer;
        bool read;
        const char* reason;
    };
    const Case cases[] = {
        {R"({"code":200,"data":{"alignedWords":[]}})", true, ""},
        {R"({"code":200,"data":{"alignedWords":null}})", true, ""},
        {R"({"code":200,"data":{}})", true, ""},
        {R"({"code":404,"msg":"not found","data":null})", false, "el servicio respondió con el código 404"},
        {R"({"code":200,"data":null})", false, "la respuesta no trae datos"},
        {R"([1,2])", false, "la respuesta no es un objeto JSON"},
    };
    for (const Case& test : cases) {
        const auto words = read_timed_words(json::parse(test.answer));
        EXPECT_EQ(words.ok(), test.read) << test.answer;
        if (words) {
            EXPECT_TRUE(words->empty()) << test.answer;
        } else {
            EXPECT_EQ(words.error(), test.reason) << test.answer;
        }
    }
}

TEST(TimedLyricsAnswer, EndlessListIsCut)
{
    json answer = {{"code", 200}, {"data", {{"alignedWords", json::array()}}}};
    // Ten entries more than the limit. They carry no times, and still count as words.
    for (std::size_t i = 0; i < MAX_TIMED_WORDS + 10; ++i) answer["data"]["alignedWords"].push_back({{"word", "la "}});
    const auto words = read_timed_words(answer);
    ASSERT_TRUE(words);
    // The surplus is dropped without an error, so the caller gets the first part of the list.
    EXPECT_EQ(words->size(), MAX_TIMED_WORDS);
}

}  // namespace
}  // namespace morvesk
