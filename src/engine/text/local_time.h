#pragma once

#include <ctime>

namespace morvesk {

// The local calendar time of `when`, safe from any thread; one leaf per platform.
std::tm local_time(std::time_t when);

}  // namespace morvesk
