#pragma once

#include <string>

namespace morvesk {

// The line that tells a song was saved, alike for a run and for a recovery.
std::string song_completed_line(const std::string& title, int versions);

}  // namespace morvesk
