/*
 * Uses POSIX localtime_r, which fills the caller's struct, not a shared one.
 */
#include "engine/text/local_time.h"

namespace morvesk {

std::tm local_time(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    return local;
}

}  // namespace morvesk
