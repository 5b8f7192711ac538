#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/service/stop_signal.h"

namespace morvesk::http {

// Why an address may not be fetched (a Spanish reason), or nothing when it may.
using AddressRule = std::function<std::optional<std::string>(const std::string& url)>;

// One exchange on a connection of its own: nothing is kept between calls.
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
    // For GETs: checked on the first address and on every redirect's before connecting.
    AddressRule address_rule;
};

// What the final answer says about itself.
struct Head {
    long status = 0;  // 0 when no answer arrived
    std::string content_type;  // empty when not sent
    std::string content_encoding;  // every Content-Encoding header, joined by ", "
};

struct Outcome {
    bool completed = false;  // false: transport failure or an aborted body, see error
    Head head;
    std::string error;  // Spanish, fit for a log line
    bool timed_out = false;  // a wait for data, the connection or the deadline ran out
    bool stopped = false;    // ended by the stop
};

// Receives each non-empty piece of the final answer's body; returning false aborts the
// transfer.
using BodySink = std::function<bool(std::string_view chunk, const Head& head)>;

Outcome perform(const Request& request, const BodySink& sink);

struct Answer {
    Outcome outcome;
    std::string body;  // empty unless the exchange completed
};
Answer fetch(const Request& request);

inline bool is_success(long status)
{
    return status > 0 && status < 400;
}

// Percent-encodes everything but the unreserved characters, for a query value.
std::string escape_query_value(std::string_view value);

}  // namespace morvesk::http
