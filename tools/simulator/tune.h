#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

namespace morvesk::sim {

// Short playable MP3 tunes, one per song number. Each note is LAME-encoded once and
// tunes are runs of whole notes, so a thousand songs cost a few dozen encodes.
class TuneMaker {
public:
    explicit TuneMaker(double seconds);

    // Same number, same bytes; numbers below 48^4 all give different tunes.
    std::string tune(std::uint64_t song_number);

private:
    static constexpr int kPitches = 48;

    const std::string& note(int pitch);

    std::size_t note_count_;
    std::mutex mutex_;
    std::array<std::string, kPitches> notes_;
};

}  // namespace morvesk::sim
