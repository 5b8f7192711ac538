#pragma once

#include <chrono>
#include <cstdint>

namespace morvesk {

// Times and sizes that bound a run. The shipped programs use these defaults; tests
// shorten them.
struct Timings {
    std::chrono::milliseconds submit_pause{1200};
    std::chrono::milliseconds retry_pause{4000};
    std::chrono::milliseconds poll_interval{25'000};
    std::chrono::milliseconds deadline{2'700'000};
    // Each bounds connection set-up and every wait for data, never a steady transfer.
    std::chrono::milliseconds create_timeout{120'000};
    std::chrono::milliseconds status_timeout{60'000};
    std::chrono::milliseconds download_timeout{180'000};
    // A whole exchange, however steadily its bytes arrive: a creation or status answer is
    // a few KiB, so one still trickling in after minutes comes from a broken service.
    std::chrono::milliseconds answer_deadline{5 * 60'000};
    std::chrono::milliseconds download_deadline{30 * 60'000};
    // Creation and status answers are a few KiB and songs a few MiB; past these the
    // exchange fails instead of filling memory or the disk.
    std::uint64_t answer_max_bytes = std::uint64_t{4} << 20;
    std::uint64_t download_max_bytes = std::uint64_t{512} << 20;
    // A cover is a small picture: the whole fetch is bounded, not only each wait.
    std::chrono::milliseconds cover_deadline{60'000};
    // The credits are only told: their query never holds a run up longer than this.
    std::chrono::milliseconds credits_deadline{5'000};
    // How long recovery waits on a service that says it cannot serve now before it leaves
    // the song pending.
    std::chrono::milliseconds busy_wait{10'000};
    // While the service cannot be reached at all it is probed this often; an outage longer
    // than the bound ends the run in order.
    std::chrono::milliseconds outage_probe_interval{30'000};
    std::chrono::milliseconds outage_limit{2 * 3'600'000};
    std::uint64_t cover_max_bytes = std::uint64_t{10} << 20;
    // A version's timed words: a few hundred words, asked once, never worth holding a run
    // up for.
    std::chrono::milliseconds timed_lyrics_deadline{10'000};
    std::uint64_t timed_lyrics_max_bytes = std::uint64_t{4} << 20;
};

}  // namespace morvesk
