/*
 * Posts a task and audio id as JSON and passes the reply through the HTTP status check, the JSON
 * parse and read_timed_words. The first step to fail ends the call with its reason as text.
 */
#include "engine/service/timed_lyrics.h"

#include <algorithm>

#include "engine/service/api_config.h"
#include "engine/service/http.h"
#include "engine/service/json_fields.h"
#include "engine/service/timed_lyrics_answer.h"

namespace morvesk {

Result<std::vector<TimedWord>> fetch_timed_words(SunoClient& client, const std::string& task_id,
                                                 const std::string& audio_id)
{
    // One time-out a run is enough: a hanging endpoint would hold up every version.
    if (client.timed_lyrics_slow) {
        return fail(std::string("el servicio ya agotó el tiempo de espera en esta ejecución"));
    }
    nlohmann::ordered_json body;
    body["taskId"] = task_id;
    body["audioId"] = audio_id;

    // With the default timings, the smaller of 60 s and 10 s lets no single wait outlast the whole
    // exchange's deadline.
    http::Request request =
        client.service_request(client.base_url + std::string(TIMED_LYRICS_PATH),
                               std::min(client.timings.status_timeout, client.timings.timed_lyrics_deadline));
    // With the replace handler, invalid UTF-8 in an id becomes U+FFFD; the default handler would
    // throw.
    request.post_body = body.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
    request.deadline = client.timings.timed_lyrics_deadline;
    request.max_body_bytes = client.timings.timed_lyrics_max_bytes;
    request.stop = client.stop();

    const Result<http::Reply, http::Failure> answer = http::fetch(request);
    if (!answer) {
        // Other failures leave the flag unset, so the next version still asks.
        if (answer.error().kind == http::FailureKind::timed_out) {
            client.timed_lyrics_slow = true;
        }
        return fail(answer.error().text);
    }
    if (!http::is_success(answer->head.status)) {
        return fail("el servidor respondió " + std::to_string(answer->head.status));
    }
    const Result<nlohmann::json> parsed = parse_json(answer->body);
    if (!parsed) {
        return fail(parsed.error());
    }
    // A successful HTTP status can still carry a failure code in the JSON, which becomes the error
    // here.
    return read_timed_words(*parsed);
}

}  // namespace morvesk
