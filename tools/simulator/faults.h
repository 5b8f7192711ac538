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
    std::mt19937 rng_;
    double rate_;
    std::vector<Fault> kinds_;
};

}  // namespace morvesk::sim
