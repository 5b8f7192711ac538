/*
 * Answers the simulated service's HTTP routes, with each registered handler wrapped so that its
 * request is logged before it is answered. Canned answers wait in one queue per route and are used
 * up in order. An audio path is resolved to a size and a fill function: songs come from a cache
 * filled on first use, blobs are computed for the range asked. One mutex guards the log, queues
 * and tables, a second one the stop flag, so a stalled body can wait without blocking the rest.
 * Addresses must be set before the first blob is added, as its URL is built from them.
 */
#include "service.h"

#include "answers.h"
#include "blob.h"

#include <httplib.h>

#include <set>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

namespace morvesk::sim {

namespace {

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// The server adds these to every request; no client sent them.
bool added_by_server(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

std::string lower(std::string text) {
    // tolower is undefined for negative values, so each char goes in as unsigned char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

// "<number><extension>" -> number, nothing for anything else.
std::optional<std::size_t> numbered_file(const std::string& name, std::string_view extension) {
    std::size_t number = 0;
    const char* end = name.data() + name.size();
    const auto [rest, error] = std::from_chars(name.data(), end, number);
    // from_chars takes no sign or leading space and reports overflow as an error, so such names
    // give nothing. What follows the digits must equal the extension exactly: with ".mp3",
    // "12.mp3" gives 12, while "12.mp3x" and ".mp3" give nothing.
    if (error != std::errc() || rest == name.data() || std::string_view(rest, end - rest) != extension) {
        return std::nullopt;
    }
    return number;
}

// options_ is declared first in the class and so is set before the dice, tunes and credits, which
// read it and not the moved-from parameter.
Service::Service(Options options)
    : options_(std::move(options)),
      dice_(options_.fault_rate, options_.faults, options_.seed),
      lyrics_dice_(options_.fault_rate, options_.faults, options_.seed ^ 0x1d7c5u),
      tunes_(options_.audio_seconds),
      credits_(options_.credits) {
    if (options_.versions < 1) throw std::invalid_argument("versions below 1");
}

// Writes without a lock, so it must run before a listener starts serving.
void Service::set_addresses(std::string base_url, std::string other_url) {
    base_url_ = std::move(base_url);
    other_url_ = std::move(other_url);
}

void Service::add_routes(httplib::Server& server, const std::string& host, bool other_host) {
    const auto recorded = [this, host](Handler handler) -> Handler {
        // Handler and host are copied in because the server keeps this lambda after add_routes
        // returns. The Service itself is held by pointer and must outlive the server.
        return [this, host, handler](const httplib::Request& req, httplib::Response& res) {
            record(req, host);
            handler(req, res);
        };
    };
    server.Post("/api/v1/generate", recorded([this](const httplib::Request& req, httplib::Response& res) {
        on_create(req, res);
    }));
    server.Get("/api/v1/generate/record-info", recorded([this](const httplib::Request& req, httplib::Response& res) {
        on_status(req, res);
    }));
    server.Post("/api/v1/generate/get-timestamped-lyrics",
                recorded([this](const httplib::Request& req, httplib::Response& res) { on_lyrics(req, res); }));
    server.Get("/api/v1/generate/credit", recorded([this](const httplib::Request& req, httplib::Response& res) {
        on_credit(req, res);
    }));
    server.Get("/audio/.+", recorded([this, other_host](const httplib::Request& req, httplib::Response& res) {
        on_audio(req, res, other_host);
    }));
    // The last argument of the conversion handlers picks the kind: false for a WAV, true for
    // separated stems.
    server.Post("/api/v1/wav/generate", recorded([this](const httplib::Request& req, httplib::Response& res) {
        on_convert(req, res, false);
    }));
    server.Post("/api/v1/vocal-removal/generate",
                recorded([this](const httplib::Request& req, httplib::Response& res) { on_convert(req, res, true); }));
    server.Get("/api/v1/wav/record-info", recorded([this](const httplib::Request& req, httplib::Response& res) {
        on_conversion_status(req, res, false);
    }));
    server.Get("/api/v1/vocal-removal/record-info",
               recorded([this](const httplib::Request& req, httplib::Response& res) {
                   on_conversion_status(req, res, true);
               }));
    server.Get("/files/.+",
               recorded([this](const httplib::Request& req, httplib::Response& res) { on_file(req, res); }));
    server.Get("/image/.+", recorded([this](const httplib::Request& req, httplib::Response& res) {
        on_image(req, res);
    }));
    // httplib takes the first pattern that matches in order of registration, so these catch-alls
    // must stay last or they would hide the routes above.
    const Handler unknown = recorded([](const httplib::Request&, httplib::Response& res) {
        send_refusal(res, 404, "no such route");
    });
    server.Get(".*", unknown);
    server.Post(".*", unknown);
    server.Put(".*", unknown);
    server.Patch(".*", unknown);
    server.Delete(".*", unknown);
    server.Options(".*", unknown);
}

void Service::shut_down() {
    {
        // Setting the flag under the lock keeps a thread in pause() from missing the wake-up
        // between its check and its sleep. The flag is not cleared again.
        std::lock_guard lock(stop_mutex_);
        stopping_ = true;
    }
    stop_cv_.notify_all();
}

bool Service::pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(stop_mutex_);
    // wait_for returns the predicate's value: false when the full time passed, which makes pause()
    // true, and true once stopping, at once if the flag was already set.
    return !stop_cv_.wait_for(lock, duration, [this] { return stopping_; });
}

bool Service::stopping() {
    std::lock_guard lock(stop_mutex_);
    return stopping_;
}

void Service::script(const std::string& route, Canned answer) {
    static const std::set<std::string> routes{"create", "status",     "credit", "audio",       "image",
                                              "lyrics", "wav",        "stems",  "wav-status", "stems-status"};
    if (!routes.contains(route)) {
        throw std::invalid_argument("unknown route: " + route);
    }
    // The provider would be called again and again with nothing to send.
    if (answer.flow == Canned::Flow::Endless && answer.body.empty()) {
        throw std::invalid_argument("an endless body needs something to repeat");
    }
    std::lock_guard lock(mutex_);
    scripts_[route].push_back(std::move(answer));
}

bool Service::answer_script(const std::string& route, const httplib::Request& req, httplib::Response& res) {
    std::optional<Canned> canned;
    {
        // The lock covers only taking the answer off the queue, so two requests at once get
        // different answers. An empty queue returns false with the response untouched, and the
        // caller goes on as usual.
        std::lock_guard lock(mutex_);
        auto& queue = scripts_[route];
        if (queue.empty()) return false;
        canned = std::move(queue.front());
        queue.pop_front();
    }
    res.status = canned->status;
    for (const auto& [name, value] : canned->headers) res.set_header(name, value);
    // The providers below run after this method has returned, so they share ownership of the body.
    auto body = std::make_shared<std::string>(std::move(canned->body));
    if (!canned->echo_header.empty()) *body += req.get_header_value(canned->echo_header);
    switch (canned->flow) {
    case Canned::Flow::Whole:
        if (canned->content_type.empty()) {
            // set_content would set a Content-Type header; plain assignment sets none here.
            res.body = std::move(*body);
        } else {
            res.set_content(*body, canned->content_type);
        }
        break;
    case Canned::Flow::Endless:
        // Nothing marks the body as done, so it ends only when the service stops or a write fails.
        res.set_chunked_content_provider(canned->content_type, [this, body](std::size_t, httplib::DataSink& sink) {
            return !stopping() && sink.write(body->data(), body->size());
        });
        break;
    case Canned::Flow::Trickle:
        // Each call waits one interval, then sends the single byte at offset: 10 bytes at 200 ms
        // take about 2 s. A stop during the wait ends the body short of its declared length.
        res.set_content_provider(
            body->size(), canned->content_type,
            [this, body, interval = canned->trickle_interval](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                return pause(interval) && sink.write(body->data() + offset, 1);
            });
        break;
    }
    return true;
}

std::string Service::add_blob(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    // Only the size is kept; the index is the blob's number, so the first address ends in
    // /audio/blob/0.bin.
    blobs_.push_back(bytes);
    return base_url_ + "/audio/blob/" + std::to_string(blobs_.size() - 1) + ".bin";
}

void Service::record(const httplib::Request& req, const std::string& host) {
    Request entry{req.method, req.target, host, {}, req.body};
    entry.peer = req.remote_addr + ":" + std::to_string(req.remote_port);
    for (const auto& [name, value] : req.headers) {
        // emplace keeps the value met first when a header name repeats, also when the names differ
        // only in case.
        if (!added_by_server(name)) entry.headers.emplace(lower(name), value);
    }
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(entry));
}

std::vector<Request> Service::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool Service::authorized(const httplib::Request& req) const {
    // A missing header reads as an empty string, which cannot equal a text starting with "Bearer
    // ".
    return req.get_header_value("Authorization") == "Bearer " + options_.api_key;
}

void Service::count_served(const std::string& path, int change) {
    std::lock_guard lock(mutex_);
    // A negative change takes back an earlier count; served_audio() lists only paths above zero.
    served_[path] += change;
}

std::map<std::string, std::string> Service::served_audio() const {
    std::vector<std::string> paths;
    {
        // Paths are copied out first because audio_bytes() locks the same non-recursive mutex and
        // would deadlock inside this block.
        std::lock_guard lock(mutex_);
        for (const auto& [path, count] : served_) {
            if (count > 0) paths.push_back(path);
        }
    }
    std::map<std::string, std::string> served;
    for (const auto& path : paths) {
        if (auto bytes = audio_bytes(path)) served.emplace(path, std::move(*bytes));
    }
    return served;
}

std::optional<std::string> Service::audio_bytes(const std::string& path) const {
    const auto source = audio_source(path);
    if (!source) return std::nullopt;
    std::string bytes(source->size, '\0');
    source->fill(0, bytes.data(), bytes.size());
    return bytes;
}

// The task must exist, since at() throws otherwise; audio_source() checks that first. The tune is
// made with the mutex released, so other requests need not wait for it.
std::shared_ptr<const std::string> Service::song(const std::string& task_id, int version) const {
    const std::string path = audio_path(task_id, version);
    std::uint64_t number = 0;
    {
        std::lock_guard lock(mutex_);
        if (auto cached = songs_.find(path); cached != songs_.end()) return cached->second;
        number = song_number(tasks_.at(task_id), version, options_.versions);
    }
    auto bytes = std::make_shared<const std::string>(tunes_.tune(number));
    std::lock_guard lock(mutex_);
    // If another thread stored the same song meanwhile, emplace keeps that one and both callers
    // share it.
    return songs_.emplace(path, std::move(bytes)).first->second;
}

std::optional<AudioSource> Service::audio_source(const std::string& path) const {
    constexpr std::string_view prefix = "/audio/";
    if (!path.starts_with(prefix)) return std::nullopt;
    // "/audio/blob/3.bin" splits into folder "blob" and file "3.bin". A further slash stays in the
    // file part, which numbered_file() then refuses.
    const auto slash = path.find('/', prefix.size());
    if (slash == std::string::npos) return std::nullopt;
    const std::string folder = path.substr(prefix.size(), slash - prefix.size());
    const std::string file = path.substr(slash + 1);

    if (folder == "blob") {
        const auto blob = numbered_file(file, ".bin");
        std::lock_guard lock(mutex_);
        // Blobs count from 0, unlike song versions, which run from 1 to options_.versions.
        if (!blob || *blob >= blobs_.size()) return std::nullopt;
        return AudioSource{blobs_[*blob], "application/octet-stream",
                           [number = *blob](std::size_t offset, char* out, std::size_t size) {
                               fill_blob(number, offset, out, size);
                           }};
    }

    const auto version = numbered_file(file, ".mp3");
    {
        // This block ends before song() is called, because song() takes the same mutex.
        std::lock_guard lock(mutex_);
        if (!version || *version < 1 || *version > static_cast<std::size_t>(options_.versions) ||
            !tasks_.contains(folder)) {
            return std::nullopt;
        }
    }
    auto bytes = song(folder, static_cast<int>(*version));
    // The size is read before the pointer moves into the lambda, which then keeps the tune alive.
    // fill does no range check, so offset plus n must stay within this size.
    const std::size_t size = bytes->size();
    return AudioSource{size, "audio/mpeg", [bytes = std::move(bytes)](std::size_t offset, char* out, std::size_t n) {
                           std::copy_n(bytes->data() + offset, n, out);
                       }};
}

}  // namespace morvesk::sim
