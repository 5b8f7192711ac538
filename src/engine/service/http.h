#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/result.h"
#include "engine/service/stop_signal.h"

namespace morvesk::http {

// Whether an address may be fetched; a refusal says why, in Spanish.
using AddressRule = std::function<Status(const std::string& url)>;

class ConnectionCache;

// One exchange: on a connection of its own, or on one of the run's kept connections.
struct Request {
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::optional<std::string> post_body;  // POST when set, GET otherwise
    // Bounds the connection set-up and every wait for data, not the whole exchange.
    std::chrono::milliseconds timeout{60'000};
    // Bounds the whole exchange, so that a body trickling in also ends.
    std::optional<std::chrono::milliseconds> deadline;
    // The final answer's body may not be longer; checked while it arrives.
    std::optional<std::uint64_t> max_body_bytes;
    // Ends the exchange soon after the stop is asked. Left unset where the answer must be
    // read whatever happens (a creation that may already be paid for).
    const StopSignal* stop = nullptr;
    // Ends the exchange soon after the stop is asked, but only while no byte of the body
    // has left: a creation not yet sent costs nothing, one sent is read to its end.
    const StopSignal* stop_until_sent = nullptr;
    // For GETs: checked on the first address and on every redirect's before connecting.
    AddressRule address_rule;
    // The run's connections, reused when set; otherwise the exchange's own, closed at its end.
    ConnectionCache* connections = nullptr;
};

// What the final answer says about itself.
struct Head {
    long status = 0;  // 0 when no answer arrived
    std::string content_type;  // empty when not sent
    std::string content_encoding;  // every Content-Encoding header, joined by ", "
};

// What kind of failure ended an exchange, for code that acts on it; the text is for people.
enum class FailureKind {
    // No way to the server: its name or the proxy's not found, the connection refused or
    // unreachable, cut or the secure set-up broken before any answer came.
    offline,
    timed_out,  // a wait for data, the connection or the deadline ran out
    stopped,    // ended by the stop
    proxy_auth, // a proxy asked for a user and password (HTTP 407)
    too_large,  // the body passed its bound
    refused,    // the service answered with an HTTP status of 400 or more
    malformed,  // an answer that is not what HTTP or the caller expects
    other,      // the address refused, a certificate rejected, a cut after the answer began…
};

struct Failure {
    FailureKind kind = FailureKind::other;
    std::string text;  // Spanish, fit for a log line
    long status = 0;   // the answer's HTTP status when one had begun, 0 otherwise
    // The whole request left, so the server may have acted on it: what failed was the
    // answer, not the request.
    bool sent = false;
};

// The final answer's head, or why the exchange ended before its body did.
using Outcome = Result<Head, Failure>;

// Receives each non-empty piece of the final answer's body; returning false aborts the
// transfer.
using BodySink = std::function<bool(std::string_view chunk, const Head& head)>;

Outcome perform(const Request& request, const BodySink& sink);

struct Reply {
    Head head;
    std::string body;
};
Result<Reply, Failure> fetch(const Request& request);

inline bool is_success(long status)
{
    return status > 0 && status < 400;
}

// Percent-encodes everything but the unreserved characters, for a query value.
std::string escape_query_value(std::string_view value);

}  // namespace morvesk::http
