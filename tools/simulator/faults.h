#pragma once

#include "simulator/simulator.h"

#include <cstddef>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

namespace morvesk::sim {

enum class Route { Create, Status, Audio, RedirectedAudio, Image, Lyrics };

bool applies(Fault fault, Route route);
// Kinds that replace the whole answer instead of shaping a task.
bool refuses(Fault fault);
// Kinds that make the task and then lose its answer.
bool loses_answer(Fault fault);

// The seeded dice behind every fault decision; shared by all handler threads.
class FaultDice {
public:
    FaultDice(double rate, std::vector<Fault> kinds, std::uint32_t seed);

    // With probability `rate`, one of the enabled kinds that the route can show.
    std::optional<Fault> roll(Route route);
    // Uniform in [0, n).
    std::size_t pick(std::size_t n);
    // No further faults from now on.
    void stop_faults();

private:
    std::mutex mutex_;
    // std::mt19937's numbers, under a type a static Qt does not use itself (the linker
    // would keep one copy for both, see the composer's titles).
    std::mersenne_twister_engine<unsigned long long, 32, 624, 397, 31, 0x9908b0df, 11, 0xffffffff, 7,
                                 0x9d2c5680, 15, 0xefc60000, 18, 1812433253>
        rng_;
    double rate_;
    std::vector<Fault> kinds_;
};

}  // namespace morvesk::sim
