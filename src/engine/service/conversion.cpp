/*
 * Asks the service to turn a song version into a WAV or into stems, and reads how that conversion
 * stands. The id that a granted request returns is the one the status query takes. A request that
 * fails comes back as a refusal whose flags separate one that did not arrive from one whose answer
 * was lost, and both from trouble with the account. A status answer that cannot be placed gives
 * the default status instead of an error.
 */
#include "engine/service/conversion.h"

#include <nlohmann/json.hpp>

#include "engine/service/api_config.h"
#include "engine/service/http.h"
#include "engine/service/json_fields.h"
#include "engine/service/paid_exchange.h"

namespace morvesk {
namespace {

constexpr int ALREADY_MADE = 409;

// An empty string counts as absent, so an id or address sent as "" is not taken for a real one.
// Null is accepted, which lets the member lookups be passed straight in.
std::optional<std::string> text_of(const nlohmann::json* value)
{
    if (value != nullptr && value->is_string() && !value->get<std::string>().empty()) {
        return value->get<std::string>();
    }
    return std::nullopt;
}

const nlohmann::json* data_member(const nlohmann::json& answer, std::string_view name)
{
    const nlohmann::json* data = object_member(answer, "data");
    return data != nullptr ? present_member(*data, name) : nullptr;
}

ConversionStatus in_state(ConversionState state, std::string text = {})
{
    return {state, {}, std::move(text)};
}

std::string message_of(const nlohmann::json& answer)
{
    return text_of(present_member(answer, "msg")).value_or("");
}

}  // namespace

std::string_view conversion_kind_name(ConversionKind kind)
{
    return kind == ConversionKind::wav ? "wav" : "stems";
}

// Sorts the outcome in a fixed order: how the exchange ended, then a task id, then a WAV that
// already exists, and last the reasons for a refusal. The order matters, because each step relies
// on the earlier ones having returned.
Result<std::string, ConversionRefusal> request_conversion(SunoClient& client, ConversionKind kind,
                                                          const std::string& task_id, const std::string& audio_id)
{
    nlohmann::ordered_json body;
    body["taskId"] = task_id;
    body["audioId"] = audio_id;
    if (kind == ConversionKind::stems) {
        body["type"] = "separate_vocal";
    }
    body["callBackUrl"] = CALLBACK_URL;

    http::Request request = client.service_request(
        client.base_url + std::string(kind == ConversionKind::wav ? WAV_PATH : STEMS_PATH), client.timings.create_timeout);
    // The dump writes ASCII only and replaces invalid UTF-8; with the library's default handler,
    // such bytes in an id would throw.
    request.post_body = body.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
    request.stop_until_sent = client.stop();

    const PaidExchange exchange = send_paid_request(request);
    using End = PaidExchange::End;
    // Of the ends listed here only `read` goes on, so the code below works on an answer that did
    // come and was parsed.
    switch (exchange.end) {
    case End::read:
        break;
    case End::proxy_refused:
        return fail(ConversionRefusal{.account = AccountProblem::proxy_refused, .not_arrived = !exchange.sent,
                                      .text = exchange.text});
    case End::stopped:
    case End::not_sent:
        return fail(ConversionRefusal{.not_arrived = true, .text = exchange.text});
    case End::unreachable:
        return fail(ConversionRefusal{.not_arrived = true, .unreachable = true, .text = exchange.text});
    // Marked as lost, not as not arrived: the service may have taken the request, and the
    // conversion may exist.
    case End::lost:
        return fail(ConversionRefusal{.answer_lost = true, .text = exchange.text});
    case End::busy:
        // A gateway's page or a busy service: the request went no further.
        return fail(ConversionRefusal{.not_arrived = true, .busy = true, .text = "HTTP " + std::to_string(exchange.status)});
    case End::unreadable:
        return fail(ConversionRefusal{.text = exchange.text});
    }
    const long status = exchange.status;
    const nlohmann::json& answer = exchange.answer;
    const std::optional<long long> code = exchange.code;
    const std::optional<std::string> id = text_of(data_member(answer, "taskId"));
    // The body's code can overrule the HTTP status: HTTP 200 with code 429 is no success. A
    // missing code is accepted as long as the task id is there.
    if (http::is_success(status) && (code == 200 || !code) && id) {
        return *id;
    }
    // The 409 may stand in the body or in the HTTP status. With an id, the existing task is taken
    // up as if just created; without one there is nothing to query, so it is refused. For stems a
    // 409 goes on to the general refusals.
    if (kind == ConversionKind::wav && (code == ALREADY_MADE || status == ALREADY_MADE)) {
        if (id) {
            return *id;
        }
        return fail(ConversionRefusal{.text = "el servicio ya tiene el WAV de esta versión, pero no dice su tarea"});
    }
    ConversionRefusal refusal;
    // The body's code comes first when there is one: HTTP 200 with code 401 gives "código 401" and
    // a refused key.
    const long said = code.value_or(status);
    refusal.text = "código " + std::to_string(said) + (message_of(answer).empty() ? "" : " (" + message_of(answer) + ")");
    if (said == 401 || said == 403) {
        refusal.account = AccountProblem::key_refused;
    } else if (says_no_credits(status, code)) {
        refusal.account = AccountProblem::no_credits;
    } else if (is_busy_answer(status, code) || status == 429) {
        // The same two flags as for End::busy, so a caller sees both cases alike.
        refusal.not_arrived = true;
        refusal.busy = true;
    } else if (http::is_success(status) && !code) {
        refusal.answer_lost = true;  // a success without its task: it may be made
    }
    return fail(std::move(refusal));
}

// Makes one query and reads the answer from the outside in: the transport, the JSON, the account,
// an unknown task, and at last the flag inside `data`.
ConversionStatus conversion_status(SunoClient& client, ConversionKind kind, const std::string& conversion_id)
{
    http::Request request = client.service_request(
        client.base_url + std::string(kind == ConversionKind::wav ? WAV_STATUS_PATH : STEMS_STATUS_PATH) +
            http::escape_query_value(conversion_id),
        client.timings.status_timeout);
    request.stop = client.stop();

    const Result<http::Reply, http::Failure> answer = http::fetch(request);
    // A failed fetch says nothing about the conversion itself, so it is not reported as failed:
    // being offline has its own state and other failures read as pending.
    if (!answer) {
        return in_state(answer.error().kind == http::FailureKind::offline ? ConversionState::unreachable
                                                                            : ConversionState::pending);
    }
    const Result<nlohmann::json> parsed = parse_json(answer->body);
    if (!parsed || !parsed->is_object()) {
        return {};
    }
    const std::optional<long long> code = body_code(*parsed);
    const long status = answer->head.status;
    // Unlike in the request, either place is enough here: HTTP 401 is a refusal even when the body
    // carries another code, though the text then shows the body's.
    if (status == 401 || status == 403 || code == 401 || code == 403) {
        const std::string message = message_of(*parsed);
        return in_state(ConversionState::refused, "código " + std::to_string(code.value_or(status)) +
                                                      (message.empty() ? "" : " (" + message + ")"));
    }
    if (answer->head.status == 404 || code == 404) {
        return in_state(ConversionState::unknown);
    }
    const nlohmann::json* data = object_member(*parsed, "data");
    if (!http::is_success(answer->head.status) || data == nullptr) {
        return {};
    }
    // A missing flag becomes "", which matches none of the tests below and ends in the default
    // status.
    const std::string flag = text_of(present_member(*data, "successFlag")).value_or("");
    const nlohmann::json* response = object_member(*data, "response");
    const auto url = [response](const char* name) {
        return response != nullptr ? text_of(present_member(*response, name)) : std::nullopt;
    };
    if (flag == "SUCCESS") {
        ConversionStatus status = in_state(ConversionState::succeeded);
        // The addresses keep this order, vocals before instrumental, so their position tells the
        // stems apart. If one is missing the whole conversion counts as failed, and no partial
        // list is given.
        for (const char* name : kind == ConversionKind::wav ? std::vector<const char*>{"audioWavUrl"}
                                                            : std::vector<const char*>{"vocalUrl", "instrumentalUrl"}) {
            if (const auto found = url(name)) {
                status.urls.push_back(*found);
            } else {
                return {ConversionState::failed, {}, "el servicio no dio la dirección del archivo"};
            }
        }
        return status;
    }
    // The suffix test also catches failure states that are not named here.
    if (flag == "CREATE_TASK_FAILED" || flag == "CALLBACK_EXCEPTION" || flag.ends_with("_FAILED")) {
        // The callback address is never listened on: a file may be there all the same.
        if (flag == "CALLBACK_EXCEPTION" && url(kind == ConversionKind::wav ? "audioWavUrl" : "vocalUrl")) {
            ConversionStatus status = in_state(ConversionState::succeeded);
            if (kind == ConversionKind::wav) {
                status.urls = {*url("audioWavUrl")};
                return status;
            }
            // Vocals without the instrumental are not enough: control goes on to the failure
            // below, just as when no address came at all.
            if (const auto instrumental = url("instrumentalUrl")) {
                status.urls = {*url("vocalUrl"), *instrumental};
                return status;
            }
        }
        const std::string message = text_of(present_member(*data, "errorMessage")).value_or("");
        return {ConversionState::failed, {}, message.empty() ? "el servicio terminó con estado " + flag : message};
    }
    // Reached with any other flag, since nothing in the answer says that the conversion has ended.
    return {};
}

}  // namespace morvesk
