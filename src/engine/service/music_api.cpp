/*
 * Talks to the song service over HTTP: asks for a song, reads the record of a task and asks for
 * the credit figure. The calls share the same headers and answer size bound, and read bodies
 * through parse_json. Creation is tried again after most failures, but not once an answer suggests
 * the song may exist or the credits are gone; the two queries are sent once. Failures come back as
 * empty results, with account_problem telling a refused key or spent credits apart from the rest
 * after a creation.
 */
#include "engine/service/music_api.h"

#include <algorithm>
#include <thread>

#include "engine/service/api_key.h"
#include "engine/service/http.h"
#include "engine/service/json_fields.h"
#include "engine/text/log_text.h"

namespace morvesk {
namespace {

constexpr int CREATE_ATTEMPTS = 3;
// Begins with a space because it is appended straight to the caller's prompt.
constexpr std::string_view PROMPT_SENTENCE =
    " Create a complete song with vocals, lyrics, verses and chorus.";

std::string creation_body(const std::string& title, const std::string& prompt)
{
    nlohmann::ordered_json body;
    body["customMode"] = false;
    body["instrumental"] = false;
    body["model"] = "V5";
    body["title"] = title;
    body["style"] = prompt;
    body["prompt"] = prompt + std::string(PROMPT_SENTENCE);
    body["callBackUrl"] = CALLBACK_URL;
    // Compact output with everything outside ASCII escaped; the replace handler turns invalid
    // UTF-8 in the title or prompt into U+FFFD, where the default one would throw.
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
    // A true, an array or an object ends here, which create_song tells apart from an absent member
    // by looking at the pointer.
    return std::nullopt;
}

// The "taskId" member that counts: the answer's own, else that of its "data".
const nlohmann::json* task_id_member(const nlohmann::json& answer)
{
    // An empty or null "taskId" counts as missing, so the one under "data" still gets its turn.
    if (const nlohmann::json* id = present_member(answer, "taskId")) {
        return id;
    }
    if (const nlohmann::json* data = object_member(answer, "data")) {
        return present_member(*data, "taskId");
    }
    return nullptr;
}

// The provider answers some refusals with HTTP 200 and the real status in "code".
std::optional<long long> body_code(const nlohmann::json& answer)
{
    // A code written as text or with a fraction, such as "429" or 429.0, counts as no code.
    const auto code = answer.is_object() ? answer.find("code") : answer.end();
    if (!answer.is_object() || code == answer.end() || !code->is_number_integer()) {
        return std::nullopt;
    }
    return code->get<long long>();
}

std::string status_url(const std::string& base_url, const std::string& task_id)
{
    std::string url = base_url + std::string(STATUS_PATH);
    // The first "{}" of the whole address is filled, so base_url must not contain one and
    // STATUS_PATH must: with no match, replace would throw std::out_of_range. Escaping keeps a "/"
    // or "&" in the id from changing the address.
    url.replace(url.find("{}"), 2, http::escape_query_value(task_id));
    return url;
}

}  // namespace

SunoClient::SunoClient(std::string api_key, LogSink log, std::string base_url, Timings timings)
    : api_key(std::move(api_key)), log(std::move(log)), base_url(std::move(base_url)), timings(timings)
{
}

std::vector<std::string> SunoClient::headers() const
{
    // With a key that fails the check the request still goes out, only without the Authorization
    // header.
    if (!api_key_is_valid(api_key)) {
        return {"Content-Type: application/json"};
    }
    return {"Authorization: Bearer " + api_key, "Content-Type: application/json"};
}

std::optional<std::string> SunoClient::create_song(const std::string& title, const std::string& prompt)
{
    http::Request request;
    request.url = base_url + std::string(CREATE_PATH);
    request.headers = headers();
    request.post_body = creation_body(title, prompt);
    request.timeout = timings.create_timeout;
    request.deadline = timings.answer_deadline;
    request.max_body_bytes = timings.answer_max_bytes;

    // Cleared so that the verdict of an earlier call does not linger when this one succeeds or is
    // stopped.
    account_problem = AccountProblem::none;
    int key_refusals = 0;
    for (int attempt = 1; attempt <= CREATE_ATTEMPTS; ++attempt) {
        // Checked before each request, never during one: a creation sent may be paid for,
        // so its answer is always read.
        if (stop != nullptr && stop->is_set()) {
            return std::nullopt;
        }
        const http::Answer answer = http::fetch(request);
        // Holds the transport's error at first; when the exchange completed but the body cannot be
        // read, parse_json overwrites it, so one log line below serves both cases.
        std::string error = answer.outcome.error;
        std::optional<nlohmann::json> parsed;
        if (answer.outcome.completed) {
            parsed = parse_json(answer.body, error);
        }
        const long http_status = answer.outcome.head.status;
        const std::optional<long long> code = parsed ? body_code(*parsed) : std::nullopt;
        // Counted before the body is judged, so a 401 with an unreadable body counts as well. An
        // absent code equals neither number.
        if (http_status == 401 || http_status == 403 || code == 401 || code == 403) {
            ++key_refusals;
        }
        if (!parsed) {
            write_line(log, "Error creando " + title + ", intento " + std::to_string(attempt) + "/" +
                                std::to_string(CREATE_ATTEMPTS) + ": " + error);
        } else {
            const long status = answer.outcome.head.status;
            if (http::is_success(status)) {
                const nlohmann::json* member = task_id_member(*parsed);
                // Looked for before "code" is considered, so an answer that carries a usable id
                // counts as a creation whatever its code says.
                if (std::optional<std::string> task_id = task_id_text(member)) {
                    return task_id;
                }
                if (member != nullptr) {
                    // The song may well be made and paid for: asking again would pay twice.
                    write_line(log, "La respuesta para " + title + " trae un taskId que no es texto ni número; "
                                                                   "la canción puede estar creada, pero no se "
                                                                   "puede seguir y no se vuelve a pedir.");
                    return std::nullopt;
                }
            }
            // Also reached by a successful answer without an id, so the status logged here can be
            // 200.
            write_line(log, "Solicitud rechazada (" + std::to_string(status) + ") para " + title + ".");
            // An HTTP 429 is about the pace; the code 429 in a body says the credits ran out,
            // and asking again changes nothing.
            if (code == 429 && status != 429) {
                account_problem = AccountProblem::no_credits;
                return std::nullopt;
            }
        }
        // No pause after the last attempt: three attempts make two pauses, and the stop is checked
        // again after each.
        if (attempt < CREATE_ATTEMPTS) {
            pause(timings.retry_pause);
        }
    }
    // Every attempt must have been refused: a 401 followed by two 500s leaves account_problem at
    // none.
    if (key_refusals == CREATE_ATTEMPTS) {
        account_problem = AccountProblem::key_refused;
    }
    return std::nullopt;
}

std::optional<long long> SunoClient::credits()
{
    http::Request request;
    request.url = base_url + std::string(CREDIT_PATH);
    request.headers = headers();
    // The smaller of the two, so that no single wait is allowed longer than the whole exchange.
    request.timeout = std::min(timings.status_timeout, timings.credits_deadline);
    request.deadline = timings.credits_deadline;
    // Asking for the figure creates nothing, so unlike a creation it may be cut short.
    request.stop = stop;
    request.max_body_bytes = timings.answer_max_bytes;
    const http::Answer answer = http::fetch(request);
    if (!answer.outcome.completed || answer.outcome.head.status != 200) {
        return std::nullopt;
    }
    std::string ignored;
    const std::optional<nlohmann::json> parsed = parse_json(answer.body, ignored);
    // An answer without a code fails here too, since an empty optional differs from 200. Passing
    // also proves the answer is an object, which the lookup below relies on.
    if (!parsed || body_code(*parsed) != 200) {
        return std::nullopt;
    }
    // Uses find rather than present_member, which would take a balance of 0 for a missing one.
    const auto data = parsed->find("data");
    if (data == parsed->end() || !data->is_number_integer() || data->get<long long>() < 0) {
        return std::nullopt;
    }
    return data->get<long long>();
}

void SunoClient::pause(std::chrono::milliseconds time) const
{
    if (stop != nullptr) {
        stop->wait_for(time);
    } else {
        std::this_thread::sleep_for(time);
    }
}

std::optional<nlohmann::json> SunoClient::status(const std::string& task_id)
{
    return status_answer(task_id).record;
}

// The HTTP status goes back with every result, so a caller can tell a refusal from an answer that
// never arrived, where it is 0. A record is given only for a successful status and a JSON object.
StatusAnswer SunoClient::status_answer(const std::string& task_id)
{
    http::Request request;
    request.url = status_url(base_url, task_id);
    request.headers = headers();
    request.timeout = timings.status_timeout;
    request.deadline = timings.answer_deadline;
    request.max_body_bytes = timings.answer_max_bytes;

    const http::Answer answer = http::fetch(request);
    const long http_status = answer.outcome.head.status;
    const std::string failed = "Error consultando " + clean_for_log(task_id) + ": ";
    if (!answer.outcome.completed) {
        write_line(log, failed + answer.outcome.error);
        return {std::nullopt, http_status};
    }
    if (!http::is_success(http_status)) {
        write_line(log, failed + "HTTP " + std::to_string(http_status));
        return {std::nullopt, http_status};
    }
    std::string error;
    std::optional<nlohmann::json> record = parse_json(answer.body, error);
    if (!record) {
        write_line(log, failed + error);
        return {std::nullopt, http_status};
    }
    // Valid JSON that is not an object gives no record, and this case writes no log line. A "code"
    // inside an object is not examined here; the caller gets the record as it came.
    if (!record->is_object()) {
        return {std::nullopt, http_status};
    }
    return {std::move(record), http_status};
}

}  // namespace morvesk
