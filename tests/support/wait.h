#pragma once

#include <chrono>
#include <thread>

namespace morvesk::test {

// Polls until `done` holds; false when `bound` passed first. The bound only catches hangs.
template <class Predicate>
bool wait_until(Predicate done, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace morvesk::test
