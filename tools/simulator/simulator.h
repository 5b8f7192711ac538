#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvesk::sim {

// Ways the simulated service misbehaves; each request that may show a fault draws one
// kind from Options::faults (all kinds when empty) with probability Options::fault_rate.
enum class Fault {
    ServerErrorHtml,    // create/status: 500, 502 or 503 with an HTML page
    Unauthorized,       // create/status: 401 {"code":401,"msg":…}
    TooManyRequests,    // create/status: 429 {"code":429,"msg":…}
    NotJson,            // create/status: 200 with cut-off JSON or an HTML page
    NotObject,          // create/status: 200 with [], "ok" or null
    TerminalStatus,     // task ends CONTENT_FILTER, SENSITIVE_WORD_ERROR, GENERATE_AUDIO_FAILED,
                        // CREATE_TASK_FAILED, CALLBACK_EXCEPTION, ERROR, FAILED or BLOCKED,
                        // without audio
    LowerCaseStatus,    // status names in lower case ("pending" … "success")
    NumericTaskId,      // create answers a numeric task id, top level or in "data"
    DuplicateEntries,   // sunoData repeats its first entry and adds a bare address string (a
                        // 404 if fetched), 7, null and an object with an empty "audioUrl"
    Audio404,           // audio: 404 with an HTML page
    ResetMidBody,       // audio: connection closed after half of the declared length
    StallBody,          // audio: half the body, then nothing for Options::stall, then the rest
    RedirectOtherHost,  // audio: 302 to the same file on another loopback host
    NonHttpAudio,       // status lists version 1 as ftp://127.0.0.1/… and version 2 as
                        // file:///etc/passwd (later versions stay http)
    BadMetadata,        // the versions' title, tags, prompt, imageUrl, duration, modelName and
                        // createTime by task in turn: missing, null, of the wrong type, absurdly
                        // long with control characters and formulas, or no sunoData objects
                        // at all (the addresses at the top level and in "data")
    CallbackException,  // task ends CALLBACK_EXCEPTION with its audio addresses
    BadCover,           // cover: an HTML page, 11 MiB of image, or an endless body
    NoTimedWords,       // timed lyrics: success with an empty word list
    LyricsServerError,  // timed lyrics: 500 with an HTML page
    StallLyrics,        // timed lyrics: nothing for Options::stall, then the answer
    SnakeCaseTimes,     // timed lyrics: times as start_s/end_s/p_align
    // The answer lost on its way: the task is made (and a credit taken), then
    // (where the platform cannot drop a connection, the answer is cut off after its head):
    AnswerLostReset,    // create: the connection is reset, no answer sent
    AnswerLostClosed,   // create: the connection is closed, no answer sent
    AnswerLostSilent,   // create: nothing for Options::stall, then the connection closes
    GatewayTimeout,     // create: 504 with a gateway's HTML page
};
// Creation decides TerminalStatus, LowerCaseStatus, DuplicateEntries, NonHttpAudio,
// BadMetadata and CallbackException for
// the task it creates; every other kind is drawn anew for each request of its route.
// Redirected audio requests on the other host never draw RedirectOtherHost again.

// Kebab-case names for the command line: "server-error-html", "unauthorized", …
std::string_view fault_name(Fault fault);
std::optional<Fault> parse_fault(std::string_view name);
// Every kind above but the lost answers, which only come when named in Options::faults.
std::vector<Fault> all_faults();
std::vector<Fault> lost_answer_faults();

struct Options {
    std::string api_key = "demo-key";
    std::chrono::milliseconds task_duration{3000};  // PENDING -> SUCCESS
    int versions = 2;
    double fault_rate = 0.0;
    std::vector<Fault> faults;
    std::uint32_t seed = 1;
    std::chrono::milliseconds stall{10'000};
    // Approximate: a tune is a run of separately encoded notes of 1/8 s, at least four.
    double audio_seconds = 1.0;
    // The account's credits: GET /api/v1/generate/credit answers them, each accepted song
    // takes one, and at none left creation answers {"code":429,…} with HTTP 200, as the
    // provider does. Unset: that route is unknown (404).
    std::optional<long long> credits;
    // The models creation accepts; any other is refused with {"code":400,"msg":"… model …"}.
    std::vector<std::string> models = {"V3_5", "V4", "V4_5", "V4_5PLUS", "V4_5ALL", "V5"};
    // Conversions (WAV, voice and instrumental apart) read PENDING for this many queries,
    // then SUCCESS. Conversions are numbered from 0 in the order they are accepted, both
    // kinds together: those listed in failed_conversions end GENERATE_WAV_FAILED or
    // GENERATE_AUDIO_FAILED with an errorMessage; those in endless_conversions never end.
    int conversion_polls = 1;
    std::vector<std::size_t> failed_conversions;
    std::vector<std::size_t> endless_conversions;
    // HTTPS when both are set.
    std::string cert_file;
    std::string key_file;
};

struct Request {
    std::string method;
    std::string target;  // path with query
    std::string host;    // the listener it reached: "127.0.0.1" (base_url) or "127.0.0.2" (other_host_url)
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
    std::string peer = {};  // the client's "address:port": one per connection
};

// A canned answer for the next request of a route: "create", "status", "credit", "audio",
// "image", "lyrics", "wav", "wav-status", "stems" or "stems-status".
// It is sent exactly as given and skips the key check, faults and task state.
struct Canned {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
    // Further headers of the answer, e.g. {"Content-Encoding", "gzip"}.
    std::vector<std::pair<std::string, std::string>> headers = {};
    // How the body goes out: whole; the body over and over without end (chunked; it must
    // not be empty); or one byte every trickle_interval under its true Content-Length.
    enum class Flow { Whole, Endless, Trickle };
    Flow flow = Flow::Whole;
    std::chrono::milliseconds trickle_interval{200};
    // When set, the value of this header of the request is appended to the body, the way
    // a careless service echoes what it was sent.
    std::string echo_header = {};
};

// The music service on 127.0.0.1 (ephemeral port), and the same routes on 127.0.0.2.
//   POST /api/v1/generate, GET /api/v1/generate/record-info?taskId=…  bearer key required
//   GET  /api/v1/generate/credit                                     bearer key required
//   GET  /audio/<task>/<n>.mp3                                       no key
//   GET  /image/<task>/<n>.png                                       no key
//   POST /api/v1/generate/get-timestamped-lyrics                     bearer key required
//        {"taskId", "audioId"}: the words of that version's lyrics, each with its time
//   POST /api/v1/wav/generate {"taskId", "audioId", "callBackUrl"}    bearer key required
//        a second one for the same audio answers {"code":409,…,"data":{"taskId": the first}}
//   GET  /api/v1/wav/record-info?taskId=…                           data.successFlag,
//        data.response.audioWavUrl
//   POST /api/v1/vocal-removal/generate {…, "type":"separate_vocal"}  bearer key required
//   GET  /api/v1/vocal-removal/record-info?taskId=…                  data.response.vocalUrl,
//        data.response.instrumentalUrl
//   GET  /files/<conversion>/<name>                                  no key
// Each accepted conversion takes one credit.
// A task reads PENDING, TEXT_SUCCESS, FIRST_SUCCESS (each a third of task_duration), then
// SUCCESS with `versions` sunoData entries carrying audio addresses, clip id, title,
// style, Spanish lyrics, cover address, duration, model and creation time; before SUCCESS the
// entries have an empty "audioUrl". An unknown task id is answered HTTP 200 with
// {"code":404,"msg":…,"data":null}. Throws std::runtime_error when it cannot listen and
// std::invalid_argument for a fault_rate outside [0, 1] or versions below 1.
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

    // Answers the next request of the route with this (FIFO when called several times).
    // Throws std::invalid_argument for another route name or an endless empty body.
    void script(const std::string& route, Canned answer);
    // The service recovers: no request draws a fault from now on (what tasks already are,
    // such as a terminal status, stays).
    void heal();
    // Serves an audio file of that many deterministic bytes at the returned address
    // (/audio/blob/<n>.bin), generated chunk by chunk while it is sent (benchmarks).
    std::string add_blob(std::size_t bytes);

    // Every request so far, in arrival order, also refused and unknown ones.
    std::vector<Request> requests() const;
    // Song creations asked for so far (POST /api/v1/generate), refused ones too.
    std::size_t creation_requests() const;
    // Connections that carried at least one request so far.
    std::size_t connections() const;
    // Conversions asked for so far (POST of either conversion), refused ones too; `path`
    // "/api/v1/wav/generate" or "/api/v1/vocal-removal/generate" counts one kind alone.
    std::size_t conversion_requests(const std::string& path = {}) const;
    // The bytes behind a conversion's file address (an audioWavUrl, vocalUrl or
    // instrumentalUrl this simulator handed out).
    std::optional<std::string> file_bytes(const std::string& url) const;
    // Every audio body served in full, by address path; an entry appears before the last
    // byte leaves, so a client that read the whole body always finds it here. Reset and
    // stalled bodies are never listed; neither are canned answers.
    std::map<std::string, std::string> served_audio() const;
    // The audio bytes behind an address path this simulator hands out (a blob is built
    // in full here).
    std::optional<std::string> audio_bytes(const std::string& path) const;

    // The service drops off the network: both listeners close, so connections are refused,
    // not answered. come_back() listens again on the same ports with the same tasks, key and
    // credits; it throws std::runtime_error when a port was taken meanwhile. Both are
    // idempotent and do nothing after stop().
    void vanish();
    void come_back();

    // For the next `duration` every API request (creation, status, credits, timed lyrics)
    // is answered `status` with a gateway's HTML page, and none reaches the service.
    void gateway_errors_for(int status, std::chrono::milliseconds duration);
    // For the next `duration` connections are accepted but no API request is answered:
    // each is held until the time is over (or stop()), then closed unanswered, its task
    // not made. Where a connection cannot be closed from here (Windows), it stays silent
    // for Options::stall more, then its answer breaks off after the head.
    void hang_for(std::chrono::milliseconds duration);

    // Wakes stalled bodies, stops both listeners and joins their threads; idempotent.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace morvesk::sim
