/*
 * Turns song versions into WAV files or separated stems and serves the results. Accepting a
 * request only stores a Conversion under a new id; the status handler counts queries against that
 * record to decide which state to report, and a download generates its bytes from the record's
 * number when asked. The handlers share conversions_ under mutex_, and a client must convert
 * first, because the later steps look the record up by the id it was given.
 */
#include "answers.h"
#include "service.h"

#include <httplib.h>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace morvesk::sim {

namespace {

using json = nlohmann::ordered_json;

// Lowest byte first, whatever the machine's byte order: 0x1234 with two bytes appends 0x34, then
// 0x12. `bytes` must not exceed 4, the width of `value`.
void put_le(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A short mono 16-bit PCM WAV whose samples follow from `seed`: TagLib reads it whole.
std::string wav_file(std::uint64_t seed) {
    constexpr std::uint32_t rate = 8000;
    // Half a second: 4000 samples, so 8000 bytes of data.
    constexpr std::uint32_t samples = rate / 2;
    std::string data;
    // The + 1 gives seed 0 a non-zero start; the xorshift steps below would never leave zero.
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ULL + 1;
    for (std::uint32_t i = 0; i < samples; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Twelve bits keep each sample within 0 to 4095, inside the positive range of a signed
        // 16-bit sample.
        put_le(data, static_cast<std::uint32_t>(x & 0x0FFF), 2);
    }
    std::string out = "RIFF";
    // The RIFF size leaves out its own first 8 bytes. The 36 is "WAVE" (4), the fmt chunk (8 + 16)
    // and the data chunk's header (8), so the field here holds 8036.
    put_le(out, static_cast<std::uint32_t>(36 + data.size()), 4);
    out += "WAVEfmt ";
    put_le(out, 16, 4);
    put_le(out, 1, 2);  // PCM
    put_le(out, 1, 2);  // mono
    put_le(out, rate, 4);
    // Bytes per second, then bytes per sample frame, then bits per sample; all three must agree
    // with mono 16-bit.
    put_le(out, rate * 2, 4);
    put_le(out, 2, 2);
    put_le(out, 16, 2);
    out += "data";
    put_le(out, static_cast<std::uint32_t>(data.size()), 4);
    return out + data;
}

bool listed(const std::vector<std::size_t>& numbers, std::size_t number) {
    return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

// The seed takes eight hex digits and the number at least six: seed 1, number 10 with stems gives
// "sep0000000100000a". The longest possible text still fits the buffer.
std::string conversion_id(std::uint32_t seed, std::size_t number, bool stems) {
    char text[40];
    std::snprintf(text, sizeof text, "%s%08x%06zx", stems ? "sep" : "wav", static_cast<unsigned>(seed), number);
    return text;
}

}  // namespace

// The checks run from the request itself to the stored state, and each one that fails answers and
// returns before anything is recorded or charged.
void Service::on_convert(const httplib::Request& req, httplib::Response& res, bool stems) {
    if (answer_script(stems ? "stems" : "wav", req, res)) return;
    if (!authorized(req)) {
        send_refusal(res, 401, "Authentication failed: invalid or missing API key");
        return;
    }
    // With exceptions off, a malformed body becomes a discarded value, which is no object, so the
    // check below refuses it with 400.
    const json body = json::parse(req.body, nullptr, false);
    const auto text = [&body](const char* name) {
        // contains() must come before the lookup: operator[] on a const object requires the key to
        // exist.
        return body.is_object() && body.contains(name) && body[name].is_string();
    };
    if (!text("taskId") || !text("audioId") || !text("callBackUrl") ||
        (stems && (!text("type") || body["type"] != "separate_vocal"))) {
        send_refusal(res, 400, stems ? "expected taskId, audioId, type (separate_vocal) and callBackUrl (strings)"
                                     : "expected taskId, audioId and callBackUrl (strings)");
        return;
    }
    const std::string task_id = body["taskId"].get<std::string>();
    const std::string audio_id = body["audioId"].get<std::string>();
    // Held to the end, so that the duplicate check, the credit check and the insertion act as one
    // step between handler threads.
    std::lock_guard lock(mutex_);
    const auto task = tasks_.find(task_id);
    bool known_version = false;
    for (int v = 1; task != tasks_.end() && v <= options_.versions; ++v) {
        // Versions count from 1: a task with id "abc" and two versions accepts "abc-1" and
        // "abc-2". For an unknown task the loop does not run at all.
        known_version |= audio_id == task->second.id + "-" + std::to_string(v);
    }
    if (!known_version) {
        send_json(res, 200, unknown_task_answer(task_id));
        return;
    }
    if (!stems) {
        // Only WAVs are limited to one per audio. This stands before the credit check, so a repeat
        // gets the 409 and the first conversion's id even when no credits are left.
        if (const auto made = wav_by_audio_.find(audio_id); made != wav_by_audio_.end()) {
            send_json(res, 200,
                      json{{"code", 409}, {"msg", "WAV already exists for this audio"}, {"data", {{"taskId", made->second}}}});
            return;
        }
    }
    // Without a value in credits_ there is no limit, and nothing is deducted below.
    if (credits_ && *credits_ <= 0) {
        send_json(res, 200, json{{"code", 429}, {"msg", "The current credits are insufficient"}});
        return;
    }
    Conversion conversion;
    // The size before the insertion, so numbers run 0, 1, 2 across WAVs and stems together. They
    // stay unique only while nothing is erased from conversions_.
    conversion.number = conversions_.size();
    conversion.id = conversion_id(options_.seed, conversion.number, stems);
    conversion.stems = stems;
    conversion.task_id = task_id;
    conversion.audio_id = audio_id;
    if (!stems) wav_by_audio_.emplace(audio_id, conversion.id);
    if (credits_) --*credits_;
    conversions_.emplace(conversion.id, conversion);
    send_json(res, 200, json{{"code", 200}, {"msg", "success"}, {"data", {{"taskId", conversion.id}}}});
}

void Service::on_conversion_status(const httplib::Request& req, httplib::Response& res, bool stems) {
    if (answer_script(stems ? "stems-status" : "wav-status", req, res)) return;
    if (!authorized(req)) {
        send_refusal(res, 401, "Authentication failed: invalid or missing API key");
        return;
    }
    const std::string id = req.get_param_value("taskId");
    std::lock_guard lock(mutex_);
    const auto found = conversions_.find(id);
    // An id of the other kind counts as unknown, so a WAV's id cannot be queried on the stems
    // route.
    if (found == conversions_.end() || found->second.stems != stems) {
        send_json(res, 200, unknown_task_answer(id));
        return;
    }
    Conversion& conversion = found->second;
    // The count goes up before the comparison: with conversion_polls at 1, the first query reads
    // PENDING and the second is ready.
    const bool ready = ++conversion.polls > options_.conversion_polls;
    const bool endless = listed(options_.endless_conversions, conversion.number);
    const bool failed = listed(options_.failed_conversions, conversion.number);
    json data{{"taskId", conversion.id}, {"musicId", conversion.audio_id}, {"callbackUrl", "https://example.com/cb"}};
    json response = nullptr;
    // Endless is tested first, so a number in both lists never ends. A failing conversion also
    // reads PENDING until its polls are used up.
    if (endless || !ready) {
        data["successFlag"] = "PENDING";
    } else if (failed) {
        data["successFlag"] = stems ? "GENERATE_AUDIO_FAILED" : "GENERATE_WAV_FAILED";
        data["errorCode"] = 500;
        data["errorMessage"] = stems ? "separation engine failed" : "wav conversion failed";
    } else {
        data["successFlag"] = "SUCCESS";
        const std::string files = base_url_ + "/files/" + conversion.id + "/";
        if (stems) {
            response = json{{"originUrl", nullptr},     {"instrumentalUrl", files + "instrumental.mp3"},
                            {"vocalUrl", files + "vocal.mp3"}, {"backingVocalsUrl", nullptr},
                            {"drumsUrl", nullptr},       {"bassUrl", nullptr}};
        } else {
            response = json{{"audioWavUrl", files + "audio.wav"}};
        }
    }
    // The error keys are present in every state, as null unless the conversion failed.
    if (!data.contains("errorCode")) {
        data["errorCode"] = nullptr;
        data["errorMessage"] = nullptr;
    }
    data["response"] = response;
    send_json(res, 200, json{{"code", 200}, {"msg", "success"}, {"data", data}});
}

// Splits "/files/<id>/<name>" at the first slash after the prefix. A name with further slashes
// matches none of the known files and gives nothing.
std::optional<std::string> Service::conversion_file(const std::string& path) const {
    constexpr std::string_view prefix = "/files/";
    if (!path.starts_with(prefix)) return std::nullopt;
    const auto slash = path.find('/', prefix.size());
    if (slash == std::string::npos) return std::nullopt;
    const std::string id = path.substr(prefix.size(), slash - prefix.size());
    const std::string name = path.substr(slash + 1);
    std::size_t number = 0;
    bool stems = false;
    {
        // Held only while the record is read; the two copied fields let the audio be generated
        // without blocking other handlers.
        std::lock_guard lock(mutex_);
        const auto found = conversions_.find(id);
        if (found == conversions_.end()) return std::nullopt;
        number = found->second.number;
        stems = found->second.stems;
    }
    if (!stems && name == "audio.wav") return wav_file(number);
    // Far above any song's number, so that a stem never sounds like a version.
    if (stems && name == "vocal.mp3") return tunes_.tune(1'000'000 + 2 * number);
    // Each conversion owns two neighbouring tune numbers, so no two share one: number 3 has
    // 1000006 for the vocal and 1000007 for the instrumental.
    if (stems && name == "instrumental.mp3") return tunes_.tune(1'000'001 + 2 * number);
    return std::nullopt;
}

// Takes a full URL under base_url_ or a bare path. A URL on another host keeps its scheme, fails
// the prefix test and gives nothing.
std::optional<std::string> Service::file_bytes(const std::string& url) const {
    const auto path = url.starts_with(base_url_) ? url.substr(base_url_.size()) : url;
    return conversion_file(path);
}

void Service::on_file(const httplib::Request& req, httplib::Response& res) {
    const std::optional<std::string> bytes = conversion_file(req.path);
    if (!bytes) {
        send_html_error(res, 404, "Not Found");
        return;
    }
    // The suffix is enough to choose the type, since conversion_file lets through only audio.wav
    // and the two .mp3 names.
    res.set_content(*bytes, req.path.ends_with(".wav") ? "audio/wav" : "audio/mpeg");
}

}  // namespace morvesk::sim
