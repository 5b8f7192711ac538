#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/service/http.h"

namespace morvesk {

// How the exchange of a paid request (a song's creation, a conversion) ended, sorted one
// way for both: what counts is whether the service may have taken it, and charged it.
struct PaidExchange {
    enum class End {
        read,           // an answer in JSON: `status`, `answer` and `code` say what
        proxy_refused,  // a proxy asked for a user and password (HTTP 407)
        stopped,        // the stop ended it before all of it left
        unreachable,    // not all of it left: no way to the service, or no time for it
        not_sent,       // not all of it left, for another reason (a certificate refused …)
        // Sent whole, its answer lost (cut, timed out, a gateway's 504, a success that
        // cannot be read): it may be made and paid for, so it is never asked again.
        lost,
        busy,        // a gateway's page or a busy service, not in JSON: it went no further
        unreadable,  // another answer that is not JSON
    };
    End end = End::not_sent;
    bool answered = false;  // an HTTP answer came (`status`); else `kind` and `text` are the exchange's
    long status = 0;
    http::FailureKind kind = http::FailureKind::other;
    bool sent = false;  // without an answer: the whole request left
    // Without an answer, its failure; with one that is no JSON, "HTTP {status}: {why not}".
    std::string text;
    nlohmann::json answer;  // with `read`
    std::optional<long long> code;  // with `read`: the body's code
};

PaidExchange send_paid_request(const http::Request& request);

// The body's code 429 under another HTTP status is the provider's "credits are
// insufficient"; an HTTP 429 is about the pace.
bool says_no_credits(long status, std::optional<long long> code);

}  // namespace morvesk
