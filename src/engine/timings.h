#pragma once

#include <chrono>

namespace morvesk {

// The shipped programs use these defaults; tests shorten them.
struct Timings {
    std::chrono::milliseconds submit_pause{1200};
    std::chrono::milliseconds retry_pause{4000};
    std::chrono::milliseconds poll_interval{25'000};
    std::chrono::milliseconds deadline{2'700'000};
    // Each bounds connection set-up and every wait for data, never a steady transfer.
    std::chrono::milliseconds create_timeout{120'000};
    std::chrono::milliseconds status_timeout{60'000};
    std::chrono::milliseconds download_timeout{180'000};
};

}  // namespace morvesk
