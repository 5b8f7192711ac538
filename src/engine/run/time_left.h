#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace morvesk {

// The time the songs still to come will take at the pace of those handled so far (every
// song of the finished batches, saved or not); nothing before the first batch has ended.
std::optional<std::chrono::minutes> time_left(std::chrono::steady_clock::duration elapsed, int songs_handled,
                                              int songs_to_come);

// "Tiempo restante estimado: {m} min." under an hour, else "… {h} h {mm} min."
std::string time_left_line(std::chrono::minutes left);

}  // namespace morvesk
