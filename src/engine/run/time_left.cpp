#include "engine/run/time_left.h"

namespace morvesk {

std::optional<std::chrono::minutes> time_left(std::chrono::steady_clock::duration elapsed, int songs_handled,
                                              int songs_to_come)
{
    // One song says little about the pace: its wait may be most of a batch's.
    if (songs_handled < 2 || songs_to_come < 0 || elapsed.count() < 0) return std::nullopt;
    using seconds = std::chrono::duration<double>;
    const double left = std::chrono::duration_cast<seconds>(elapsed).count() / songs_handled * songs_to_come;
    // Rounded up: "0 min" would read as done while songs are still to come.
    return std::chrono::minutes(static_cast<long long>((left + 59.999) / 60));
}

std::string time_left_line(std::chrono::minutes left)
{
    const long long hours = left.count() / 60;
    const long long minutes = left.count() % 60;
    if (hours == 0) return "Tiempo restante estimado: " + std::to_string(minutes) + " min.";
    return "Tiempo restante estimado: " + std::to_string(hours) + " h " + (minutes < 10 ? "0" : "") +
           std::to_string(minutes) + " min.";
}

}  // namespace morvesk
