#include "task.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace morvesk::sim {

namespace {

// A bijection on 64 bits, so distinct numbers never share an id.
std::uint64_t scramble(std::uint64_t x) {
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

nlohmann::ordered_json id_value(const Task& task) {
    if (task.numeric_id) return std::stoull(task.id);
    return task.id;
}

nlohmann::ordered_json entry(const Task& task, int version, std::string url) {
    return {{"id", task.id + "-" + std::to_string(version)},
            {"audioUrl", std::move(url)},
            {"title", task.title}};
}

std::string address(const Task& task, int version, const std::string& base_url) {
    if (task.non_http_audio && version == 1) return "ftp://127.0.0.1" + audio_path(task.id, 1);
    if (task.non_http_audio && version == 2) return "file:///etc/passwd";
    return base_url + audio_path(task.id, version);
}

}  // namespace

std::string task_id(std::uint32_t seed, std::uint64_t number, bool numeric) {
    if (numeric) return std::to_string(100000 + number);
    const std::uint64_t key = (static_cast<std::uint64_t>(seed) << 32) ^ number;
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx",
                  static_cast<unsigned long long>(scramble(key)),
                  static_cast<unsigned long long>(scramble(~key)));
    return text;
}

std::string task_status(const Task& task, Clock::duration elapsed, Clock::duration duration) {
    const auto third = duration / 3;
    if (elapsed < third) return "PENDING";
    if (elapsed < 2 * third) return "TEXT_SUCCESS";
    if (elapsed < duration) return "FIRST_SUCCESS";
    return task.terminal ? *task.terminal : "SUCCESS";
}

std::uint64_t song_number(const Task& task, int version, int versions) {
    return task.number * static_cast<std::uint64_t>(versions) + static_cast<std::uint64_t>(version - 1);
}

std::string audio_path(const std::string& task_id, int version) {
    return "/audio/" + task_id + "/" + std::to_string(version) + ".mp3";
}

nlohmann::ordered_json creation_answer(const Task& task) {
    nlohmann::ordered_json answer{{"code", 200}, {"msg", "success"}};
    // Numeric ids turn up in both places the client looks.
    if (task.numeric_id && task.number % 2 == 1) {
        answer["taskId"] = id_value(task);
    } else {
        answer["data"] = {{"taskId", id_value(task)}};
    }
    return answer;
}

nlohmann::ordered_json status_record(const Task& task, const RecordContext& context) {
    const std::string status = task_status(task, context.elapsed, context.duration);
    nlohmann::ordered_json data{{"taskId", id_value(task)},
                                {"status", task.lower_case ? lower(status) : status}};
    nlohmann::ordered_json response = nullptr;
    if (status == "SUCCESS") {
        auto entries = nlohmann::ordered_json::array();
        for (int v = 1; v <= context.versions; ++v) entries.push_back(entry(task, v, address(task, v, context.base_url)));
        if (task.duplicate_entries) {
            entries.push_back(entries.front());
            entries.push_back(context.base_url + audio_path(task.id, 0));  // a bare address, never to be fetched
            entries.push_back(7);
            entries.push_back(nullptr);
            entries.push_back(entry(task, 0, ""));
        }
        response = {{"taskId", id_value(task)}, {"sunoData", std::move(entries)}};
    } else if (status == "TEXT_SUCCESS" || status == "FIRST_SUCCESS") {
        auto entries = nlohmann::ordered_json::array();
        for (int v = 1; v <= context.versions; ++v) entries.push_back(entry(task, v, ""));
        response = {{"taskId", id_value(task)}, {"sunoData", std::move(entries)}};
    }
    data["response"] = std::move(response);
    data["errorMessage"] = task.terminal && status == *task.terminal
                               ? nlohmann::ordered_json("generation failed: " + status)
                               : nlohmann::ordered_json(nullptr);
    return {{"code", 200}, {"msg", "success"}, {"data", std::move(data)}};
}

nlohmann::ordered_json unknown_task_answer(const std::string& id) {
    return {{"code", 404}, {"msg", "task not found: " + id}, {"data", nullptr}};
}

}  // namespace morvesk::sim
