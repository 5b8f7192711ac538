#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace morvesk::sim {

using Clock = std::chrono::steady_clock;

struct Task {
    std::string id;
    std::uint64_t number = 0;  // creation order; also picks the tunes
    std::string title;
    Clock::time_point created;
    bool numeric_id = false;
    std::optional<std::string> terminal;  // the failure it ends in, if any
    bool lower_case = false;
    bool duplicate_entries = false;
    bool non_http_audio = false;
    bool bad_metadata = false;
    bool callback_audio = false;  // ends CALLBACK_EXCEPTION with its audio
};

// The id of the task with that creation number: 32 hex digits, or decimal digits.
std::string task_id(std::uint32_t seed, std::uint64_t number, bool numeric);

// Where a task stands after `elapsed`, in upper case.
std::string task_status(const Task& task, Clock::duration elapsed, Clock::duration duration);

// Song number of a task's version (1-based), unique within one simulator.
std::uint64_t song_number(const Task& task, int version, int versions);

std::string audio_path(const std::string& task_id, int version);

struct RecordContext {
    Clock::duration elapsed;
    Clock::duration duration;
    int versions;
    std::string base_url;
};

nlohmann::ordered_json creation_answer(const Task& task);
nlohmann::ordered_json status_record(const Task& task, const RecordContext& context);
nlohmann::ordered_json unknown_task_answer(const std::string& id);
// The words of the task's lyrics as the service times them: a section marker glued to the
// word after it, each word with its own space or line break.
nlohmann::ordered_json timed_lyrics_answer(const Task& task, bool snake_case);

}  // namespace morvesk::sim
