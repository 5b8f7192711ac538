/*
 * Talks to the song service: it builds the requests, sends them and sorts each outcome into a
 * result or a typed failure. Creating a song may cost money, so it goes through send_paid_request,
 * and a request whose answer was lost is not repeated. One create_song overload counts in the
 * caller's CreationAttempts and hands possible outages back; the other wraps it and retries some
 * of them itself. Status and credits queries go straight to http::fetch, while audio and covers
 * are passed to their own functions with the client's timings and connections.
 */
#include "engine/service/suno_client.h"

#include <algorithm>
#include <thread>

#include "engine/service/api_key.h"
#include "engine/service/http.h"
#include "engine/service/network_failure.h"
#include "engine/service/paid_exchange.h"
#include "engine/service/json_fields.h"
#include "engine/text/log_text.h"
#include "engine/text/ascii_case.h"

namespace morvesk {
namespace {

constexpr int CREATE_ATTEMPTS = 3;
// The leading space parts the sentence from the prompt it is appended to.
constexpr std::string_view PROMPT_SENTENCE =
    " Create a complete song with vocals, lyrics, verses and chorus.";

// The style carries the prompt alone; only "prompt" gets the added sentence.
std::string creation_body(const std::string& model, const std::string& title, const std::string& prompt)
{
    nlohmann::ordered_json body;
    body["customMode"] = false;
    body["instrumental"] = false;
    body["model"] = model;
    body["title"] = title;
    body["style"] = prompt;
    body["prompt"] = prompt + std::string(PROMPT_SENTENCE);
    body["callBackUrl"] = CALLBACK_URL;
    return body.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

// Only text and numbers make a task id; a number keeps the text the answer wrote (the
// reader hands it over as text).
std::optional<std::string> task_id_text(const nlohmann::json* value)
{
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_string()) {
        return value->get<std::string>();
    }
    if (value->is_number()) {
        return value->dump();
    }
    // Create_song tells this case from a missing member: a "taskId" of an unusable kind still
    // hints that a song was made.
    return std::nullopt;
}

// The "taskId" member that counts: the answer's own, else that of its "data".
const nlohmann::json* task_id_member(const nlohmann::json& answer)
{
    if (const nlohmann::json* id = present_member(answer, "taskId")) {
        return id;
    }
    if (const nlohmann::json* data = object_member(answer, "data")) {
        return present_member(*data, "taskId");
    }
    return nullptr;
}

// A refusal that names the model: the provider retires models, and every later song would
// be refused alike.
bool refuses_model(long status, std::optional<long long> code, const nlohmann::json& answer)
{
    // Either the HTTP status or the body's code may carry the refusal, as the service can refuse
    // under a 200.
    const bool bad_request = status == 400 || status == 422 || code == 400 || code == 422;
    const auto msg = answer.is_object() ? answer.find("msg") : answer.end();
    if (!bad_request || msg == answer.end() || !msg->is_string()) {
        return false;
    }
    return ascii_lower(msg->get<std::string>()).find("model") != std::string::npos;
}

// A client in a run waits on the run's stop; one used alone (a test, a probe) has none.
void pause(const StopSignal* stop, std::chrono::milliseconds time)
{
    if (stop != nullptr) {
        // The wait ends early on a stop. Its result is not needed here, because create_song looks
        // at the stop again before each send.
        stop->wait_for(time);
    } else {
        std::this_thread::sleep_for(time);
    }
}

std::string status_url(const std::string& base_url, const std::string& task_id)
{
    std::string url = base_url + std::string(STATUS_PATH);
    // STATUS_PATH must hold "{}": if it were absent, find would give npos and replace would throw.
    // Escaping keeps characters such as '&' in an id from altering the query.
    url.replace(url.find("{}"), 2, http::escape_query_value(task_id));
    return url;
}

// The credits query: also the cheapest proof that the service answers at all. Bounded
// short, since neither may hold a run up.
http::Request credits_request(const SunoClient& client)
{
    http::Request request = client.service_request(client.base_url + std::string(CREDIT_PATH),
                                                   std::min(client.timings.status_timeout, client.timings.credits_deadline));
    // Replaces the general answer deadline that service_request has set.
    request.deadline = client.timings.credits_deadline;
    request.stop = client.stop();
    return request;
}

}  // namespace

bool is_gateway_error(long status, const std::string& body)
{
    if (status != 502 && status != 503 && status != 504) {
        return false;
    }
    const Result<nlohmann::json> parsed = parse_json(body);
    // The status alone does not decide: a 503 with a JSON object comes from the service itself and
    // is no gateway page.
    return !parsed || !parsed->is_object();
}

bool is_busy_answer(long status, std::optional<long long> body_code)
{
    const auto busy = [](long long code) { return code == 503 || code == 405 || code == 430 || code == 455; };
    // The body's code counts under any HTTP status, so a 200 with code 503 is busy too.
    return busy(status) || (body_code && busy(*body_code));
}

SunoClient::SunoClient(std::string api_key, LogSink log, std::string base_url, Timings timings,
                       const StopSignal* stop)
    : api_key(std::move(api_key)), base_url(std::move(base_url)), timings(timings), log_(std::move(log)), stop_(stop)
{
}

SunoClient SunoClient::stopped_by(const StopSignal& stop) &&
{
    // Only the address is kept, so the signal must outlive the client. The call works on an rvalue
    // and moves the client out, leaving the old object spent.
    stop_ = &stop;
    return std::move(*this);
}

Result<TagPicture> SunoClient::cover(const std::string& image_url)
{
    return fetch_cover(image_url, timings, stop_, covers_, connections.get());
}

std::vector<std::string> SunoClient::headers() const
{
    // With an invalid key the request still goes out, but without an Authorization header.
    if (!api_key_is_valid(api_key)) {
        return {"Content-Type: application/json"};
    }
    return {"Authorization: Bearer " + api_key, "Content-Type: application/json"};
}

// Sets no stop: each caller chooses between one for the whole exchange (`stop`) and one that ends
// with the sending (`stop_until_sent`).
http::Request SunoClient::service_request(std::string url, std::chrono::milliseconds timeout) const
{
    http::Request request;
    request.url = std::move(url);
    request.headers = headers();
    request.connections = connections.get();
    request.timeout = timeout;
    request.deadline = timings.answer_deadline;
    request.max_body_bytes = timings.answer_max_bytes;
    return request;
}

std::string answer_lost_line(const std::string& title)
{
    return "La respuesta a " + title +
           " se perdió después de enviarla: la canción puede estar creada y cobrada, pero no se puede seguir; no se "
           "vuelve a pedir.";
}

Result<std::string, CreationFailure> SunoClient::create_song(const std::string& title, const std::string& prompt)
{
    // Alone, nothing probes for an outage: what may be one counts as an attempt, except
    // where no request reached the service at all.
    CreationAttempts attempts;
    for (;;) {
        Result<std::string, CreationFailure> created = create_song(title, prompt, attempts);
        // What is left to retry here is a busy service or a gateway's page. An unreachable service
        // comes back with kind offline and goes to the caller at once.
        if (created || !created.error().may_be_outage || created.error().kind == http::FailureKind::offline) {
            return created;
        }
        // The inner overload leaves a possible outage uncounted, so it is counted here; otherwise
        // a service that stays busy would keep this loop going for ever.
        if (++attempts.used >= CreationAttempts::LIMIT) {
            return created;
        }
        pause(stop_, timings.retry_pause);
    }
}

Result<std::string, CreationFailure> SunoClient::create_song(const std::string& title, const std::string& prompt,
                                                             CreationAttempts& attempts)
{
    http::Request request = service_request(base_url + std::string(CREATE_PATH), timings.create_timeout);
    request.post_body = creation_body(model, title, prompt);
    // Once the request has left whole, the song may be made and charged, so the answer is awaited
    // even if the user stops.
    request.stop_until_sent = stop_;

    CreationFailure failure{AccountProblem::none, http::FailureKind::stopped, STOPPED_TEXT};
    // `attempts` is captured by reference and used + 1 is the attempt under way, so the text must
    // be built before `used` goes up.
    const auto attempt_text = [&title, &attempts] {
        return "Error creando " + title + ", intento " + std::to_string(attempts.used + 1) + "/" +
               std::to_string(CreationAttempts::LIMIT) + ": ";
    };
    // Ends the creation for good: answer_lost tells the caller that the song may exist and that
    // asking again could pay twice.
    const auto lost = [&]() {
        ++attempts.used;
        failure.answer_lost = true;
        failure.text = answer_lost_line(title);
        write_line(log_, failure.text);
        return fail(std::move(failure));
    };
    while (attempts.left()) {
        // Looked at before every send, since a pause cut short by a stop leads back here. The
        // failure is built anew because an earlier round may have left its own kind and text in
        // it.
        if (stop_ != nullptr && stop_->is_set()) {
            failure = CreationFailure{AccountProblem::none, http::FailureKind::stopped, STOPPED_TEXT};
            return fail(std::move(failure));
        }
        PaidExchange exchange = send_paid_request(request);
        using End = PaidExchange::End;
        // For an answered exchange, kind and text are set in the cases below, except when it is
        // lost through a 504 or an unreadable success.
        if (!exchange.answered) {
            failure.kind = exchange.kind;
            failure.text = exchange.text;
        }
        switch (exchange.end) {
        case End::proxy_refused:
            write_line(log_, exchange.text);
            failure.account = AccountProblem::proxy_refused;
            return fail(std::move(failure));
        // Kind and text were taken from the exchange above; a stop is the user's own doing and
        // gets no log line.
        case End::stopped:
            return fail(std::move(failure));
        case End::lost:
            return lost();
        case End::unreachable:
            // No attempt is used up here. A time-out before the request had left also lands in
            // this case, and its kind becomes offline, which the other overload does not retry.
            write_line(log_, attempt_text() + exchange.text);
            // Known not to have arrived: the network, not this song, is at fault.
            failure.kind = http::FailureKind::offline;
            failure.may_be_outage = true;
            return fail(std::move(failure));
        case End::not_sent:
            // The request did not leave whole, so repeating it cannot pay twice; it counts as an
            // attempt and the loop goes on.
            write_line(log_, attempt_text() + exchange.text);
            ++attempts.used;
            break;
        case End::busy:
        case End::unreadable:
            // A refused key is counted even when the answer is not JSON.
            if (exchange.status == 401 || exchange.status == 403) {
                ++attempts.key_refusals;
            }
            failure.kind = http::FailureKind::malformed;
            failure.text = exchange.text;
            write_line(log_, attempt_text() + failure.text);
            // Busy goes back without using an attempt, leaving the wait to the caller; an
            // unreadable answer uses one and is tried again.
            if (exchange.end == End::busy) {
                failure.may_be_outage = true;
                return fail(std::move(failure));
            }
            ++attempts.used;
            break;
        case End::read: {
            const long status = exchange.status;
            const std::optional<long long> code = exchange.code;
            if (status == 401 || status == 403 || code == 401 || code == 403) {
                ++attempts.key_refusals;
            }
            if (http::is_success(status)) {
                // Three outcomes: a usable id is the result, an unusable one ends the creation
                // without a retry, and no "taskId" at all means the success status hides a
                // refusal, handled below.
                const nlohmann::json* member = task_id_member(exchange.answer);
                if (std::optional<std::string> task_id = task_id_text(member)) {
                    ++attempts.used;
                    return std::move(*task_id);
                }
                if (member != nullptr) {
                    ++attempts.used;
                    // The song may well be made and paid for: asking again would pay twice.
                    failure.text = "El servicio respondió de forma inesperada para «" + title +
                                   "»: puede que la canción esté creada, pero no se puede seguir; no se vuelve a pedir.";
                    write_line(log_, failure.text);
                    return fail(std::move(failure));
                }
            }
            failure.kind = http::FailureKind::refused;
            failure.text = "Solicitud rechazada (" + std::to_string(status) + ") para " + title + ".";
            write_line(log_, failure.text);
            // HTTP 200 with code 429 stops here as lack of credits. An HTTP 429 passes this test
            // and, unless the body's code says busy or the model is refused, uses an attempt and
            // is tried again after the pause.
            if (says_no_credits(status, code)) {
                ++attempts.used;
                failure.account = AccountProblem::no_credits;
                return fail(std::move(failure));
            }
            if (is_busy_answer(status, code)) {
                // Not counted as an attempt: the song itself was not turned down.
                failure.may_be_outage = true;
                return fail(std::move(failure));
            }
            ++attempts.used;
            // Tested after the attempt is counted; trying again with the same model would only be
            // refused again.
            if (refuses_model(status, code, exchange.answer)) {
                failure.account = AccountProblem::model_refused;
                return fail(std::move(failure));
            }
            break;
        }
        }
        // No pause after the last attempt, as nothing follows it.
        if (attempts.left()) {
            pause(stop_, timings.retry_pause);
        }
    }
    // The key is blamed only when the refusals reach the attempt limit, so a single 401 among
    // other errors does not condemn it. The counts live in the caller's `attempts` and so carry
    // over from one call to the next.
    if (attempts.key_refusals == CreationAttempts::LIMIT) {
        failure.account = AccountProblem::key_refused;
    }
    return fail(std::move(failure));
}

std::optional<long long> SunoClient::credits()
{
    return credits_answer().credits;
}

CreditsAnswer SunoClient::credits_answer()
{
    const Result<http::Reply, http::Failure> answer = http::fetch(credits_request(*this));
    if (!answer) {
        const http::Failure& error = answer.error();
        // A status means the answer had begun: slow or cut, but the service is there.
        const bool silent = error.kind == http::FailureKind::offline || error.kind == http::FailureKind::timed_out;
        // The flag is true only when nothing came back at all; a time-out after the answer had
        // begun leaves it false.
        return {std::nullopt, silent && error.status == 0};
    }
    if (answer->head.status != 200) {
        return {};
    }
    const Result<nlohmann::json> parsed = parse_json(answer->body);
    // The body must say 200 as well as the HTTP status; a missing code also compares unequal and
    // gives no figure.
    if (!parsed || body_code(*parsed) != 200) {
        return {};
    }
    const auto data = parsed->find("data");
    // A balance that is not an integer, or is negative, counts as unknown and not as zero.
    if (data == parsed->end() || !data->is_number_integer() || data->get<long long>() < 0) {
        return {};
    }
    return {data->get<long long>()};
}

bool SunoClient::answers()
{
    const Result<http::Reply, http::Failure> answer = http::fetch(credits_request(*this));
    if (answer) {
        const Result<nlohmann::json> parsed = parse_json(answer->body);
        const long status = answer->head.status;
        // Any reply that is neither a gateway's page nor busy proves the service is there, even a
        // refusal or a body that cannot be read.
        return !is_gateway_error(status, answer->body) &&
               !is_busy_answer(status, parsed ? body_code(*parsed) : std::nullopt);
    }
    const http::FailureKind kind = answer.error().kind;
    // Other failures count as an answer. A stop proves nothing either way, so it gives false.
    return kind != http::FailureKind::offline && kind != http::FailureKind::timed_out &&
           kind != http::FailureKind::stopped;
}

StatusAnswer SunoClient::status(const std::string& task_id)
{
    http::Request request = service_request(status_url(base_url, task_id), timings.status_timeout);
    // Unlike a creation, the query can be cut at any moment: it makes nothing that could be lost.
    request.stop = stop_;

    const Result<http::Reply, http::Failure> answer = http::fetch(request);
    const std::string failed = "Error consultando " + clean_for_log(task_id) + ": ";
    using Kind = StatusFailure::Kind;
    if (!answer) {
        const http::Failure& error = answer.error();
        const Kind kind = error.kind == http::FailureKind::stopped      ? Kind::stopped
                          : error.kind == http::FailureKind::proxy_auth ? Kind::proxy_refused
                          : error.kind == http::FailureKind::offline    ? Kind::unreachable
                          : error.kind == http::FailureKind::timed_out  ? Kind::may_be_outage
                                                                        : Kind::other;
        if (kind != Kind::stopped) {
            // A proxy's refusal is not about this task, so its text stands without the task's
            // prefix.
            write_line(log_, kind == Kind::proxy_refused ? error.text : failed + error.text);
        }
        return fail(StatusFailure{kind, error.status});
    }
    const long http_status = answer->head.status;
    if (!http::is_success(http_status)) {
        write_line(log_, failed + "HTTP " + std::to_string(http_status));
        // Only a gateway's page suggests an outage; a 503 with the service's own JSON object is an
        // ordinary failure.
        return fail(StatusFailure{is_gateway_error(http_status, answer->body) ? Kind::may_be_outage : Kind::other,
                                  http_status});
    }
    const Result<nlohmann::json> record = parse_json(answer->body);
    if (!record) {
        write_line(log_, failed + "HTTP " + std::to_string(http_status) + ": " + record.error());
        return fail(StatusFailure{Kind::other, http_status});
    }
    // JSON such as [] parses but is no record; passed on, it would read as a record with no status
    // and no versions.
    if (!record->is_object()) {
        return fail(StatusFailure{Kind::other, http_status});
    }
    return read_status_record(*record);
}

Result<ReceivedAudio, DownloadFailure> SunoClient::receive_audio(const std::string& url,
                                                                 const std::filesystem::path& destination)
{
    // The qualified name is needed: inside this method a plain receive_audio would find the member
    // and not the free function.
    return morvesk::receive_audio(url, destination, timings, log_, connections.get());
}

Result<std::filesystem::path, DownloadFailure> SunoClient::download(const std::string& url,
                                                                    const std::filesystem::path& destination,
                                                                    const BeforePublish& before_publish)
{
    return download_audio(url, destination, timings, log_, before_publish, connections.get());
}

}  // namespace morvesk
