#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvesk::sim {

// Ways the simulated service misbehaves; each request that may show a fault draws one
// kind from Options::faults (all kinds when empty) with probability Options::fault_rate.
enum class Fault {
    ServerErrorHtml,    // create/status: 5xx with an HTML body
    Unauthorized,       // create/status: 401 with a JSON body
    TooManyRequests,    // create/status: 429 with a JSON body
    NotJson,            // create/status: 200 with a body that is not JSON
    NotObject,          // create/status: 200 with JSON that is not an object
    TerminalStatus,     // task ends CONTENT_FILTER, SENSITIVE_WORD_ERROR, GENERATE_AUDIO_FAILED …
    LowerCaseStatus,    // status names in lower case
    NumericTaskId,      // create answers a numeric task id
    DuplicateEntries,   // sunoData repeats entries and holds non-object elements
    Audio404,           // audio: 404
    ResetMidBody,       // audio: connection closed in the middle of the body
    StallBody,          // audio: body stops arriving for Options::stall
    RedirectOtherHost,  // audio: 302 to the same file on another loopback host
    NonHttpAudio,       // status lists an audio address with a non-http scheme
};

struct Options {
    std::string api_key = "demo-key";
    std::chrono::milliseconds task_duration{3000};  // PENDING -> SUCCESS
    int versions = 2;
    double fault_rate = 0.0;
    std::vector<Fault> faults;
    std::uint32_t seed = 1;
    std::chrono::milliseconds stall{10'000};
    double audio_seconds = 1.0;
    // HTTPS when both are set.
    std::string cert_file;
    std::string key_file;
};

struct Request {
    std::string method;
    std::string target;  // path with query
    std::string host;    // the host the request reached: the main or the other loopback host
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
};

// A canned answer for the next request of a route: "create", "status" or "audio".
struct Canned {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
};

class Simulator {
public:
    explicit Simulator(Options options = {});
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // e.g. http://127.0.0.1:41234 (https when a certificate was given).
    std::string base_url() const;
    // The same service reached under another loopback host, for cross-host redirects.
    std::string other_host_url() const;

    // Answers the next request of the route with this, before any fault or state.
    void script(const std::string& route, Canned answer);
    // Serves an audio file of that many bytes at the returned address (benchmarks).
    std::string add_blob(std::size_t bytes);

    std::vector<Request> requests() const;
    // Every audio body served in full, by address path.
    std::map<std::string, std::string> served_audio() const;
    // The audio bytes behind an address path this simulator hands out.
    std::optional<std::string> audio_bytes(const std::string& path) const;

    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace morvesk::sim
