#pragma once

namespace morvesk::cli {

// What a script calling the command line can act on.
inline constexpr int EXIT_ALL_SAVED = 0;    // every requested song was saved
inline constexpr int EXIT_REFUSED = 2;      // bad input or a refused configuration; nothing sent
inline constexpr int EXIT_SOME_MISSING = 3; // the run finished, a song or a version was not saved
inline constexpr int EXIT_STOPPED = 130;    // stopped by a signal, as a shell reports SIGINT

}  // namespace morvesk::cli
