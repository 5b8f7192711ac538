/*
 * Builds the JSON answers for a task purely from its fields and the arguments, keeping no state,
 * so status answers for an unchanged task differ only with the elapsed time and the context passed
 * in. status_record works out the phase, then lists one entry per version, with its address once
 * the audio is ready; spoil distorts finished entries last. The paths and numbers made here also
 * serve the code that looks songs up, so both sides must change together.
 */
#include "task.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "cover.h"

namespace morvesk::sim {

namespace {

// A bijection on 64 bits, so distinct numbers never share an id.
std::uint64_t scramble(std::uint64_t x) {
    // Each step can be undone: x ^ (x >> k) is reversible, and multiplying by an odd constant is
    // reversible modulo 2^64. An even constant would make numbers collide.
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

// timed_lyrics_answer splits this same text at spaces and newlines and takes pieces starting with
// '[' as markers. A marker with a space, such as "[Verse 2]", would leave "2]" counted as a sung
// word.
std::string lyrics(const Task& task) {
    return "[Verse]\nCamino solo por la ciudad de neón,\nlas luces cuentan lo que calla el corazón.\n"
           "Mañana es otra página, canción sin final,\n\n[Chorus]\n" +
           task.title + ", no me dejes caer,\nvuelvo a empezar al amanecer.\n";
}

// The shape a BadMetadata task gives its versions' details, in turn by task.
void spoil(nlohmann::ordered_json& item, const Task& task) {
    static const char* const members[] = {"title", "tags", "prompt", "imageUrl", "duration", "modelName",
                                          "createTime"};
    // Task 7 gives 2, so its details get wrong types; task 9 gives 4, the case status_record
    // handles. No case touches audioUrl.
    switch (task.number % 5) {
    case 0:
        for (const char* name : members) item.erase(name);
        break;
    case 1:
        for (const char* name : members) item[name] = nullptr;
        break;
    case 2:
        item["id"] = 42;
        item["title"] = nlohmann::ordered_json::array({"x"});
        item["tags"] = 7;
        item["prompt"] = nlohmann::ordered_json::object();
        item["imageUrl"] = true;
        item["duration"] = "180";
        item["modelName"] = 3.5;
        item["createTime"] = "ayer";
        break;
    case 3: {
        // JSON carries only UTF-8, so the noise is control characters and formulas.
        std::string noise = "=HYPERLINK(\"http://127.0.0.1/\")\x01\x1b[31m\u2028";
        // Grows by whole lines until it holds at least 1 MiB (1048576 bytes), so no multi-byte
        // character is cut in half.
        std::string huge;
        while (huge.size() < (1u << 20)) huge += "[Verse]\tLínea\x07 con ruido\r\n";
        item["title"] = std::string(100'000, 'T');
        item["tags"] = noise + std::string(100'000, 'a');
        item["prompt"] = huge;
        item["imageUrl"] = "file:///etc/passwd";
        // Finite, so JSON can still carry it as a number, yet far beyond the range of a 64-bit
        // integer.
        item["duration"] = 1e300;
        item["modelName"] = "-" + noise;
        item["createTime"] = "9999-99-99";
        break;
    }
    default:
        break;  // no sunoData objects at all: see status_record
    }
}

// An empty url marks a version whose audio is not ready: it gets id, audioUrl and title only, and
// is never spoiled.
nlohmann::ordered_json entry(const Task& task, int version, std::string url, const std::string& base_url) {
    const bool ready = !url.empty();
    nlohmann::ordered_json item{{"id", task.id + "-" + std::to_string(version)},
                                {"audioUrl", std::move(url)},
                                {"title", task.title}};
    if (!ready) return item;
    // Varies the details by task and version, the same on each request. Task 3, version 2 gives n
    // = 23: duration 120 + 851 / 100 = 128.51 and day 24. Days run from 1 to 28, with a zero put
    // before those below 10.
    const std::uint64_t n = task.number * 7 + static_cast<std::uint64_t>(version);
    item["tags"] = "reggaeton moderno, 95 BPM, voz masculina";
    item["prompt"] = lyrics(task);
    item["imageUrl"] = base_url + cover_path(task.id, version);
    item["duration"] = 120.0 + static_cast<double>(n * 37 % 12000) / 100.0;
    item["modelName"] = "chirp-v4-5";
    item["createTime"] = "2026-03-" + std::string(n % 28 < 9 ? "0" : "") + std::to_string(n % 28 + 1) +
                         "T10:20:30.000Z";
    if (task.bad_metadata) spoil(item, task);
    return item;
}

std::string address(const Task& task, int version, const std::string& base_url) {
    if (task.non_http_audio && version == 1) return "ftp://127.0.0.1" + audio_path(task.id, 1);
    if (task.non_http_audio && version == 2) return "file:///etc/passwd";
    return base_url + audio_path(task.id, version);
}

}  // namespace

// Numeric ids ignore the seed: number 7 gives "100007". Otherwise the seed fills the upper half of
// the key, so keys stay distinct for numbers below 2^32. The two zero-padded halves make 32 hex
// digits, and the 33rd char holds the terminator.
std::string task_id(std::uint32_t seed, std::uint64_t number, bool numeric) {
    if (numeric) return std::to_string(100000 + number);
    const std::uint64_t key = (static_cast<std::uint64_t>(seed) << 32) ^ number;
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx",
                  static_cast<unsigned long long>(scramble(key)),
                  static_cast<unsigned long long>(scramble(~key)));
    return text;
}

// With a duration of 3000 ms, 1500 ms reads TEXT_SUCCESS and 2000 ms FIRST_SUCCESS; the final
// status starts at exactly 3000 ms. The last phase runs to duration itself and so absorbs what the
// division by 3 drops. A zero duration ends the task at once.
std::string task_status(const Task& task, Clock::duration elapsed, Clock::duration duration) {
    const auto third = duration / 3;
    if (elapsed < third) return "PENDING";
    if (elapsed < 2 * third) return "TEXT_SUCCESS";
    if (elapsed < duration) return "FIRST_SUCCESS";
    return task.terminal ? *task.terminal : "SUCCESS";
}

// With two versions, task 3 gets 6 and 7 and task 4 gets 8 and 9. This stays unique only for
// versions from 1 to the given count.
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
    // status keeps its upper case for the comparisons below; only the copy sent out is lowered.
    nlohmann::ordered_json data{{"taskId", id_value(task)},
                                {"status", task.lower_case ? lower(status) : status}};
    nlohmann::ordered_json response = nullptr;
    // The counterpart of the default case in spoil. It can carry two addresses at most, so
    // versions from 3 on are not listed.
    if (status == "SUCCESS" && task.bad_metadata && task.number % 5 == 4) {
        // Only bare addresses, the first at the top level and the second in "data".
        nlohmann::ordered_json record{{"code", 200}, {"msg", "success"}, {"audioUrl", address(task, 1, context.base_url)}};
        if (context.versions > 1) data["audioUrl"] = address(task, 2, context.base_url);
        data["response"] = nullptr;
        data["errorMessage"] = nullptr;
        record["data"] = std::move(data);
        return record;
    }
    if (status == "SUCCESS" || (status == "CALLBACK_EXCEPTION" && task.callback_audio)) {
        auto entries = nlohmann::ordered_json::array();
        for (int v = 1; v <= context.versions; ++v)
            entries.push_back(entry(task, v, address(task, v, context.base_url), context.base_url));
        if (task.duplicate_entries) {
            // front needs at least one entry, which holds because Service refuses a versions count
            // below 1.
            entries.push_back(entries.front());
            entries.push_back(context.base_url + audio_path(task.id, 0));  // a bare address, never to be fetched
            entries.push_back(7);
            entries.push_back(nullptr);
            entries.push_back(entry(task, 0, "", context.base_url));
        }
        response = {{"taskId", id_value(task)}, {"sunoData", std::move(entries)}};
    } else if (status == "TEXT_SUCCESS" || status == "FIRST_SUCCESS") {
        auto entries = nlohmann::ordered_json::array();
        for (int v = 1; v <= context.versions; ++v) entries.push_back(entry(task, v, "", context.base_url));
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

// Each word keeps the whitespace after it, and a marker is put before the next word:
// "[Verse]\nCamino " comes first, from 1.0 to 1.35 s. The next word starts 0.05 s later, or 0.8 s
// later after a line end. Markers take no time themselves.
nlohmann::ordered_json timed_lyrics_answer(const Task& task, bool snake_case) {
    const std::string text = lyrics(task);
    auto words = nlohmann::ordered_json::array();
    std::string marker;
    double at = 1.0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find_first_of(" \n", start);
        if (end == std::string::npos) end = text.size();
        // The second search skips the whole run of whitespace, so the blank line before the chorus
        // stays with the word ahead of it and yields no empty word.
        end = text.find_first_not_of(" \n", end);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        start = end;
        if (word.front() == '[') {
            marker += word;
            continue;
        }
        const double length = 0.35;
        nlohmann::ordered_json item{{"word", marker + word}, {"success", true}};
        item[snake_case ? "start_s" : "startS"] = at;
        item[snake_case ? "end_s" : "endS"] = at + length;
        item[snake_case ? "p_align" : "palign"] = 0;
        words.push_back(std::move(item));
        marker.clear();
        at += length + (word.back() == '\n' ? 0.8 : 0.05);
    }
    return {{"code", 200},
            {"msg", "success"},
            {"data", {{"alignedWords", std::move(words)}, {"waveformData", {0, 1, 0.5, 0.75}}, {"hootCer", 0.3},
                      {"isStreamed", false}}}};
}

}  // namespace morvesk::sim
