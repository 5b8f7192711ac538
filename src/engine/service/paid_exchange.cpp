#include "engine/service/paid_exchange.h"

#include "engine/service/json_fields.h"
#include "engine/service/suno_client.h"

namespace morvesk {

PaidExchange send_paid_request(const http::Request& request)
{
    using End = PaidExchange::End;
    const Result<http::Reply, http::Failure> reply = http::fetch(request);
    PaidExchange exchange;
    if (!reply) {
        const http::Failure& error = reply.error();
        exchange.kind = error.kind;
        exchange.text = error.text;
        exchange.sent = error.sent;
        if (error.kind == http::FailureKind::proxy_auth) {
            exchange.end = End::proxy_refused;
        } else if (error.sent) {
            // Whatever broke once it had left whole (a cut, a time-out, an answer too large
            // or badly encoded), the service may have acted on it.
            exchange.end = End::lost;
        } else if (error.kind == http::FailureKind::stopped) {
            exchange.end = End::stopped;
        } else if (error.kind == http::FailureKind::offline || error.kind == http::FailureKind::timed_out) {
            exchange.end = End::unreachable;
        } else {
            exchange.end = End::not_sent;
        }
        return exchange;
    }
    exchange.answered = true;
    exchange.status = reply->head.status;
    if (exchange.status == 504) {
        exchange.end = End::lost;  // the gateway gave up waiting; behind it the request may be made
        exchange.text = "HTTP 504";
        return exchange;
    }
    Result<nlohmann::json> parsed = parse_json(reply->body);
    if (!parsed) {
        exchange.text = "HTTP " + std::to_string(exchange.status) + ": " + parsed.error();
        if (http::is_success(exchange.status)) {
            exchange.end = End::lost;  // accepted, but what it made cannot be read
        } else if (is_gateway_error(exchange.status, reply->body) || is_busy_answer(exchange.status, std::nullopt)) {
            exchange.end = End::busy;
        } else {
            exchange.end = End::unreadable;
        }
        return exchange;
    }
    exchange.end = End::read;
    exchange.code = body_code(*parsed);
    exchange.answer = std::move(parsed).value();
    return exchange;
}

bool says_no_credits(long status, std::optional<long long> code)
{
    return code == 429 && status != 429;
}

}  // namespace morvesk
