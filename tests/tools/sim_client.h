/*
 * Gives the simulator tests a plain HTTP client and helpers that read its JSON answers. Api keeps
 * one client and one key and sends the key as a bearer header on its API calls; parse turns the
 * bodies into JSON, from which task_id_of and audio_urls take values for the next request. fetch
 * works apart from Api, with a new client and no key, because a record holds absolute audio URLs.
 */
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <string>
#include <utility>

namespace morvesk::sim::test {

// A creation body the way the program sends it.
inline std::string creation_body(const std::string& title = "Canción de prueba") {
    // ordered_json keeps the members in this order; plain json would sort them by name, and the
    // simulator refuses a reordered body.
    nlohmann::ordered_json body{{"customMode", false},
                                {"instrumental", false},
                                {"model", "V5"},
                                {"title", title},
                                {"style", "pop"},
                                {"prompt", "pop Create a complete song with vocals, lyrics, verses and chorus."},
                                {"callBackUrl", "https://callback.example.com/suno"}};
    return body.dump();
}

inline httplib::Headers bearer(const std::string& key) { return {{"Authorization", "Bearer " + key}}; }

// "http://host:port/path?q" -> {"http://host:port", "/path?q"}.
inline std::pair<std::string, std::string> split_url(const std::string& url) {
    const auto path = url.find('/', url.find("://") + 3);
    if (path == std::string::npos) return {url, "/"};
    return {url.substr(0, path), url.substr(path)};
}

// Malformed text gives a discarded value instead of an exception, so tests check is_object()
// before reading members.
inline nlohmann::json parse(const std::string& body) { return nlohmann::json::parse(body, nullptr, false); }

// The task id of a successful creation answer, as text.
inline std::string task_id_of(const nlohmann::json& answer) {
    // A top-level taskId wins over the one in data. The answer is const, so indexing adds nothing:
    // without the first, data.taskId must exist.
    const auto& id = answer.contains("taskId") ? answer["taskId"] : answer["data"]["taskId"];
    return id.is_string() ? id.get<std::string>() : id.dump();
}

// Talks to one simulator the way the program does, with a plain client.
class Api {
public:
    Api(std::string base_url, std::string key) : client_(base_url), key_(std::move(key)) {
        client_.set_connection_timeout(10);
        client_.set_read_timeout(20);
    }

    httplib::Result create(const std::string& body = creation_body()) {
        return client_.Post("/api/v1/generate", bearer(key_), body, "application/json");
    }
    httplib::Result status(const std::string& task_id) {
        return client_.Get("/api/v1/generate/record-info?taskId=" + task_id, bearer(key_));
    }
    httplib::Result timed_lyrics(const std::string& task_id, const std::string& audio_id) {
        const nlohmann::json body{{"taskId", task_id}, {"audioId", audio_id}};
        return client_.Post("/api/v1/generate/get-timestamped-lyrics", bearer(key_), body.dump(), "application/json");
    }
    // Creates a task and answers its id; the creation must succeed.
    std::string new_task() {
        auto res = create();
        // A failed creation gives an empty id, which the caller has to check.
        if (!res || res->status != 200) return {};
        return task_id_of(parse(res->body));
    }
    nlohmann::json record(const std::string& task_id) {
        auto res = status(task_id);
        // No answer at all gives null, while an answer that is not JSON gives a discarded value.
        return res ? parse(res->body) : nlohmann::json();
    }
    httplib::Client& client() { return client_; }

private:
    httplib::Client client_;
    std::string key_;
};

// The "audioUrl" of every object in data.response.sunoData.
inline std::vector<std::string> audio_urls(const nlohmann::json& record) {
    std::vector<std::string> urls;
    const auto& data = record.value("data", nlohmann::json::object());
    if (!data.is_object() || !data.contains("response") || !data["response"].is_object()) return urls;
    for (const auto& entry : data["response"].value("sunoData", nlohmann::json::array())) {
        // Empty strings are kept, so an entry whose audio is not ready still adds an element;
        // callers filter those out.
        if (entry.is_object() && entry.value("audioUrl", nlohmann::json()).is_string()) {
            urls.push_back(entry["audioUrl"].get<std::string>());
        }
    }
    return urls;
}

inline httplib::Result fetch(const std::string& url) {
    const auto [origin, path] = split_url(url);
    httplib::Client client(origin);
    client.set_read_timeout(20);
    return client.Get(path);
}

}  // namespace morvesk::sim::test
