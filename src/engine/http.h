#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvesk::http {

// One exchange on a connection of its own: nothing is kept between calls.
struct Request {
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::optional<std::string> post_body;  // POST when set, GET otherwise
    // Bounds the connection set-up and every wait for data, not the whole exchange.
    std::chrono::milliseconds timeout{60'000};
};

struct Outcome {
    bool completed = false;  // false: transport failure or an aborted body, see error
    long status = 0;         // HTTP status of the final answer, 0 when none arrived
    std::string error;       // curl's own text
};

// Receives each non-empty piece of the final answer's body with that answer's status;
// returning false aborts the transfer.
using BodySink = std::function<bool(std::string_view chunk, long status)>;

Outcome perform(const Request& request, const BodySink& sink);

struct Answer {
    Outcome outcome;
    std::string body;
};
Answer fetch(const Request& request);

inline bool is_success(long status)
{
    return status > 0 && status < 400;
}

// Percent-encodes everything but the unreserved characters, for a query value.
std::string escape_query_value(std::string_view value);

}  // namespace morvesk::http
