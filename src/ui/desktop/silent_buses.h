#pragma once

#include <chrono>

namespace morvesk::desktop {

// Which of the desktop's buses took a connection and then did not answer in time.
struct SilentBuses {
    bool session = false;
    bool system = false;
    bool any() const { return session || system; }
};

// How long a bus has to answer the first words of its handshake.
inline constexpr std::chrono::milliseconds BUS_ANSWER_WAIT{500};

// Knocks once on each bus, both at once and bounded by BUS_ANSWER_WAIT, before anything in
// the process connects to them, and points the process away from a bus that does not
// answer: from then on everything that would use it (Qt's accessibility bridge, the
// desktop's services) finds no bus at once, as on a desktop without one, instead of waiting
// for ever. Call before any thread that reads the environment is started by Qt.
SilentBuses keep_off_silent_buses();

}  // namespace morvesk::desktop
