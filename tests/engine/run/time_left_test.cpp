#include "engine/run/time_left.h"

#include <gtest/gtest.h>

namespace morvesk {
namespace {

using namespace std::chrono_literals;

TEST(TimeLeft, ThePaceOfTheSongsSoFar)
{
    struct Case {
        std::chrono::steady_clock::duration elapsed;
        int handled;
        int to_come;
        std::optional<std::chrono::minutes> left;
    };
    const Case cases[] = {
        {20min, 20, 980, 980min},  // a minute a song
        {10min, 20, 30, 15min},
        {90s, 20, 1, 1min},        // 4.5 s rounds up to a minute
        {10min, 20, 0, 0min},      // the last batch is done
        {0s, 0, 50, std::nullopt},  // no batch finished yet
        {-1s, 5, 5, std::nullopt},
        {5min, 1, 9, std::nullopt},  // one song tells no pace
        {5min, 2, 2, 5min},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(time_left(test.elapsed, test.handled, test.to_come), test.left)
            << test.handled << " handled, " << test.to_come << " to come";
    }
}

TEST(TimeLeft, Line)
{
    EXPECT_EQ(time_left_line(0min), "Tiempo restante estimado: 0 min.");
    EXPECT_EQ(time_left_line(1min), "Tiempo restante estimado: 1 min.");
    EXPECT_EQ(time_left_line(59min), "Tiempo restante estimado: 59 min.");
    EXPECT_EQ(time_left_line(60min), "Tiempo restante estimado: 1 h 00 min.");
    EXPECT_EQ(time_left_line(125min), "Tiempo restante estimado: 2 h 05 min.");
    EXPECT_EQ(time_left_line(980min), "Tiempo restante estimado: 16 h 20 min.");
}

}  // namespace
}  // namespace morvesk
