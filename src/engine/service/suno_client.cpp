#include "engine/service/suno_client.h"

#include <algorithm>
#include <thread>

#include "engine/service/api_key.h"
#include "engine/service/http.h"
#include "engine/service/network_failure.h"
#include "engine/service/json_fields.h"
#include "engine/text/log_text.h"

namespace morvesk {
namespace {

constexpr int CREATE_ATTEMPTS = 3;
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

// The provider answers some refusals with HTTP 200 and the real status in "code".
std::optional<long long> body_code(const nlohmann::json& answer)
{
    const auto code = answer.is_object() ? answer.find("code") : answer.end();
    if (!answer.is_object() || code == answer.end() || !code->is_number_integer()) {
        return std::nullopt;
    }
    return code->get<long long>();
}

// A client in a run waits on the run's stop; one used alone (a test, a probe) has none.
void pause(const StopSignal* stop, std::chrono::milliseconds time)
{
    if (stop != nullptr) {
        stop->wait_for(time);
    } else {
        std::this_thread::sleep_for(time);
    }
}

std::string status_url(const std::string& base_url, const std::string& task_id)
{
    std::string url = base_url + std::string(STATUS_PATH);
    url.replace(url.find("{}"), 2, http::escape_query_value(task_id));
    return url;
}

// The credits query: also the cheapest proof that the service answers at all. Bounded
// short, since neither may hold a run up.
http::Request credits_request(const SunoClient& client)
{
    http::Request request;
    request.url = client.base_url + std::string(CREDIT_PATH);
    request.headers = client.headers();
    request.connections = client.connections.get();
    request.timeout = std::min(client.timings.status_timeout, client.timings.credits_deadline);
    request.deadline = client.timings.credits_deadline;
    request.stop = client.stop;
    request.max_body_bytes = client.timings.answer_max_bytes;
    return request;
}

}  // namespace

SunoClient::SunoClient(std::string api_key, LogSink log, std::string base_url, Timings timings)
    : api_key(std::move(api_key)), log(std::move(log)), base_url(std::move(base_url)), timings(timings)
{
}

std::vector<std::string> SunoClient::headers() const
{
    if (!api_key_is_valid(api_key)) {
        return {"Content-Type: application/json"};
    }
    return {"Authorization: Bearer " + api_key, "Content-Type: application/json"};
}

Result<std::string, CreationFailure> SunoClient::create_song(const std::string& title, const std::string& prompt)
{
    http::Request request;
    request.url = base_url + std::string(CREATE_PATH);
    request.headers = headers();
    request.connections = connections.get();
    request.post_body = creation_body(title, prompt);
    request.timeout = timings.create_timeout;
    request.deadline = timings.answer_deadline;
    request.max_body_bytes = timings.answer_max_bytes;

    CreationFailure failure{AccountProblem::none, http::FailureKind::stopped, STOPPED_TEXT};
    int key_refusals = 0;
    for (int attempt = 1; attempt <= CREATE_ATTEMPTS; ++attempt) {
        // Checked before each request, never during one: a creation sent may be paid for,
        // so its answer is always read.
        if (stop != nullptr && stop->is_set()) {
            return fail(std::move(failure));
        }
        const Result<http::Reply, http::Failure> answer = http::fetch(request);
        std::optional<nlohmann::json> parsed;
        long status = 0;
        if (answer) {
            status = answer->head.status;
            failure.kind = http::FailureKind::malformed;
            parsed = parse_json(answer->body, failure.text);
        } else {
            status = answer.error().status;
            failure.kind = answer.error().kind;
            failure.text = answer.error().text;
        }
        const std::optional<long long> code = parsed ? body_code(*parsed) : std::nullopt;
        if (status == 401 || status == 403 || code == 401 || code == 403) {
            ++key_refusals;
        }
        if (!parsed) {
            write_line(log, "Error creando " + title + ", intento " + std::to_string(attempt) + "/" +
                                std::to_string(CREATE_ATTEMPTS) + ": " + failure.text);
            // No answer from the service: the network, not this song, is at fault.
            if (failure.kind == http::FailureKind::offline) {
                return fail(std::move(failure));
            }
        } else {
            if (http::is_success(status)) {
                const nlohmann::json* member = task_id_member(*parsed);
                if (std::optional<std::string> task_id = task_id_text(member)) {
                    return std::move(*task_id);
                }
                if (member != nullptr) {
                    // The song may well be made and paid for: asking again would pay twice.
                    failure.text = "La respuesta para " + title + " trae un taskId que no es texto ni número; "
                                   "la canción puede estar creada, pero no se puede seguir y no se vuelve a pedir.";
                    write_line(log, failure.text);
                    return fail(std::move(failure));
                }
            }
            failure.kind = http::FailureKind::refused;
            failure.text = "Solicitud rechazada (" + std::to_string(status) + ") para " + title + ".";
            write_line(log, failure.text);
            // An HTTP 429 is about the pace; the code 429 in a body says the credits ran out,
            // and asking again changes nothing.
            if (code == 429 && status != 429) {
                failure.account = AccountProblem::no_credits;
                return fail(std::move(failure));
            }
        }
        if (attempt < CREATE_ATTEMPTS) {
            pause(stop, timings.retry_pause);
        }
    }
    if (key_refusals == CREATE_ATTEMPTS) {
        failure.account = AccountProblem::key_refused;
    }
    return fail(std::move(failure));
}

std::optional<long long> SunoClient::credits()
{
    const Result<http::Reply, http::Failure> answer = http::fetch(credits_request(*this));
    if (!answer || answer->head.status != 200) {
        return std::nullopt;
    }
    std::string ignored;
    const std::optional<nlohmann::json> parsed = parse_json(answer->body, ignored);
    if (!parsed || body_code(*parsed) != 200) {
        return std::nullopt;
    }
    const auto data = parsed->find("data");
    if (data == parsed->end() || !data->is_number_integer() || data->get<long long>() < 0) {
        return std::nullopt;
    }
    return data->get<long long>();
}

bool SunoClient::answers()
{
    const Result<http::Reply, http::Failure> answer = http::fetch(credits_request(*this));
    if (answer) {
        return true;
    }
    const http::FailureKind kind = answer.error().kind;
    return kind != http::FailureKind::offline && kind != http::FailureKind::timed_out &&
           kind != http::FailureKind::stopped;
}

std::optional<nlohmann::json> SunoClient::status(const std::string& task_id)
{
    return status_answer(task_id).record;
}

StatusAnswer SunoClient::status_answer(const std::string& task_id)
{
    http::Request request;
    request.url = status_url(base_url, task_id);
    request.headers = headers();
    request.connections = connections.get();
    request.timeout = timings.status_timeout;
    request.deadline = timings.answer_deadline;
    request.max_body_bytes = timings.answer_max_bytes;

    const Result<http::Reply, http::Failure> answer = http::fetch(request);
    const std::string failed = "Error consultando " + clean_for_log(task_id) + ": ";
    if (!answer) {
        write_line(log, failed + answer.error().text);
        return {std::nullopt, answer.error().status, answer.error().kind == http::FailureKind::offline};
    }
    const long http_status = answer->head.status;
    if (!http::is_success(http_status)) {
        write_line(log, failed + "HTTP " + std::to_string(http_status));
        return {std::nullopt, http_status};
    }
    std::string error;
    std::optional<nlohmann::json> record = parse_json(answer->body, error);
    if (!record) {
        write_line(log, failed + error);
        return {std::nullopt, http_status};
    }
    if (!record->is_object()) {
        return {std::nullopt, http_status};
    }
    return {std::move(record), http_status};
}

Result<std::filesystem::path, DownloadFailure> SunoClient::download(const std::string& url,
                                                                    const std::filesystem::path& destination,
                                                                    const BeforePublish& before_publish)
{
    return download_audio(url, destination, timings, log, before_publish, connections.get());
}

}  // namespace morvesk
