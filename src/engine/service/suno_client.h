#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/result.h"
#include "engine/service/api_config.h"
#include "engine/service/connection_cache.h"
#include "engine/service/cover.h"
#include "engine/service/download.h"
#include "engine/service/http.h"
#include "engine/service/status_record.h"
#include "engine/service/stop_signal.h"
#include "engine/service/timings.h"
#include "engine/text/sinks.h"

namespace morvesk {

// Why a status query gave no record; already logged, except a stop and an answer that is
// JSON but no object.
struct StatusFailure {
    enum class Kind {
        other,          // a refusal, or an answer that is no record
        unreachable,    // the query found no way to the service (kind `offline`)
        may_be_outage,  // a time-out or a gateway's error page: the service may be away; a probe tells
        proxy_refused,  // a proxy asked for a user and password
        stopped,        // ended by the stop, without a line
    };
    Kind kind = Kind::other;
    long http_status = 0;  // 0 when no answer arrived
};

// A status query's record, read at once, or why there is none.
using StatusAnswer = Result<StatusRecord, StatusFailure>;

// What a song's creation attempts said about the account, beyond that song.
enum class AccountProblem {
    none,
    key_refused,  // 401 or 403 on every attempt
    no_credits,   // the body's code 429 (the provider's "credits are insufficient")
    model_refused,  // the service does not know the model asked for
    proxy_refused,  // a proxy asked for a user and password (HTTP 407)
};

// Why a song was not created; each attempt is already logged.
struct CreationFailure {
    AccountProblem account = AccountProblem::none;
    // The last attempt's: the exchange's own kind, `refused` when the service said no,
    // `malformed` when its answer could not be read, `stopped` when none was sent.
    http::FailureKind kind = http::FailureKind::other;
    std::string text;  // the last attempt's reason, in Spanish
    // Sent whole, its answer lost (cut, timed out, a gateway's 504): the song may be made
    // and paid for, so it is never asked for again.
    bool answer_lost = false;
    // Nothing reached the service, or only a gateway or a busy service answered: the
    // caller may look for an outage before the attempt is counted and asked again.
    bool may_be_outage = false;
};

// Said when a creation's answer was lost after it was sent, by a run or by the recovery
// after a program that was killed meanwhile.
std::string answer_lost_line(const std::string& title);

// A song's creation requests over the whole run, outages included.
struct CreationAttempts {
    static constexpr int LIMIT = 3;
    int used = 0;
    int key_refusals = 0;
    bool left() const { return used < LIMIT; }
};

// What the credits query heard.
struct CreditsAnswer {
    std::optional<long long> credits;  // nothing when the answer failed or is odd
    // Nothing came back at all (no way to the server, or silence until the bound), as
    // opposed to an answer that was slow, odd or refused.
    bool unanswered = false;
};

// The program's only link to the music service. A creation's attempts, a status query and
// a download say their failures here, once, in Spanish; a cover, which names no file here,
// comes back with its reason for the caller's line. Nothing is thrown.
class SunoClient {
public:
    // After `stop` is set no creation request leaves, and the credits query and cover
    // fetches end at once. A creation already sent is still read.
    SunoClient(std::string api_key, LogSink log, std::string base_url, Timings timings = {},
               const StopSignal* stop = nullptr);
    // This client, ended by `stop` from now on: for a run that takes a client and its own stop.
    SunoClient stopped_by(const StopSignal& stop) &&;

    const LogSink& log() const { return log_; }
    const StopSignal* stop() const { return stop_; }

    // "Authorization" and "Content-Type", for creation and status requests only. A key
    // with control characters is left out, since it would forge header lines.
    std::vector<std::string> headers() const;
    // A request to the service at `url` with the key, this client's connections and the
    // answer's bounds; the caller sets the body and which stop ends it.
    http::Request service_request(std::string url, std::chrono::milliseconds timeout) const;
    // The new task's id. A run's stop is checked before each attempt, never during one.
    // An attempt that finds no way to the service ends the creation at once with kind
    // `offline`, none of the attempts used up: the caller may wait the outage out and ask
    // again.
    Result<std::string, CreationFailure> create_song(const std::string& title, const std::string& prompt);
    // One song's attempts with what is left of them. Returns at the first failure that
    // may be an outage (`may_be_outage`), that attempt not counted: the caller counts it
    // when the service turns out to be there. A stop ends the exchange only while nothing
    // of the request has left.
    Result<std::string, CreationFailure> create_song(const std::string& title, const std::string& prompt,
                                                     CreationAttempts& attempts);
    // Whether the service answers at all: any HTTP answer counts, whatever it says,
    // except a gateway's error page or a busy refusal; a probe that finds no way to it or
    // hears nothing before its bound does not.
    bool answers();
    // The account's remaining credits; nothing, without a line, when the answer fails or
    // is odd.
    std::optional<long long> credits();
    CreditsAnswer credits_answer();
    StatusAnswer status(const std::string& task_id);
    // receive_audio within this client's bounds and log: the audio whole, not named yet.
    Result<ReceivedAudio, DownloadFailure> receive_audio(const std::string& url,
                                                         const std::filesystem::path& destination);
    // download_audio within this client's bounds and log.
    Result<std::filesystem::path, DownloadFailure> download(const std::string& url,
                                                            const std::filesystem::path& destination,
                                                            const BeforePublish& before_publish = {});
    // A version's cover image as a tag picture; an address asked before in this run is
    // answered from memory.
    Result<TagPicture> cover(const std::string& image_url);

    std::string api_key;
    std::string base_url;
    Timings timings;
    std::string model = std::string(DEFAULT_MODEL);  // checked by the front end
    // The connections of this client's exchanges, shared by its copies; they close with
    // the last of them.
    std::shared_ptr<http::ConnectionCache> connections = std::make_shared<http::ConnectionCache>();
    // The timed-lyrics endpoint ran out of time once in this run: it is not asked again.
    bool timed_lyrics_slow = false;

private:
    LogSink log_;
    const StopSignal* stop_ = nullptr;
    CoverMemory covers_;
};

// A 502, 503 or 504 whose body is not the service's JSON: a gateway speaks, not the service.
bool is_gateway_error(long status, const std::string& body);
// 503, 405, 430 or 455, as HTTP status or the body's code: the service cannot serve now.
bool is_busy_answer(long status, std::optional<long long> body_code);

}  // namespace morvesk
