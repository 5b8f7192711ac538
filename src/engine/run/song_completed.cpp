/*
 * Words the Spanish log line with a song's title and saved version count.
 */
#include "engine/run/song_completed.h"

namespace morvesk {

std::string song_completed_line(const std::string& title, int versions)
{
    return "Canción completada: " + title + " (" + std::to_string(versions) + " versión(es) guardada(s)).";
}

}  // namespace morvesk
