/*
 * Answers the four routes of a simulated song service: creation, status, timed lyrics and credit.
 * Every handler first lets a running outage or a scripted answer take the request, and only then
 * looks at the key, the input and, but for credit, a rolled fault. on_create stores a Task under
 * its id, and the status and lyrics handlers look it up there and work on a copy. mutex_ guards
 * the tasks, the credits and the outage times, and is released before a handler pauses, so one
 * stalled request does not hold up the others.
 */
#include "answers.h"
#include "connection_drop.h"
#include "service.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace morvesk::sim {

namespace {

using json = nlohmann::ordered_json;

// An answer that breaks off after its head and first bytes.
void cut_off_answer(httplib::Response& res) {
    res.status = 200;
    // The head promises 4096 bytes, 12 are written, and returning false makes httplib break off,
    // so the client sees a body shorter than announced.
    res.set_content_provider(4096, "application/json", [](std::size_t, std::size_t, httplib::DataSink& sink) {
        sink.write(R"({"code":200,)", 12);
        return false;
    });
}

// What is wrong with a creation body, or the empty text when nothing is.
std::string shape_problem(const json& body) {
    static const std::array<std::pair<std::string_view, json::value_t>, 7> members{{
        {"customMode", json::value_t::boolean},
        {"instrumental", json::value_t::boolean},
        {"model", json::value_t::string},
        {"title", json::value_t::string},
        {"style", json::value_t::string},
        {"prompt", json::value_t::string},
        {"callBackUrl", json::value_t::string},
    }};
    const std::string expected =
        "expected exactly customMode, instrumental (booleans), model, title, style, prompt, "
        "callBackUrl (strings) in that order";
    if (body.is_discarded()) return "body is not JSON";
    if (!body.is_object()) return "body is not a JSON object";
    // Equal sizes are what let the loop below step through both lists together without running
    // past the end of the body.
    if (body.size() != members.size()) return expected;
    // ordered_json keeps the members in the order they were sent, so position can be compared as
    // well as name and type. A plain json object would sort them by key.
    auto member = body.items().begin();
    for (const auto& [name, type] : members) {
        if (member.key() != name || member.value().type() != type) return expected;
        ++member;
    }
    return {};
}

}  // namespace

// Writes the answer for faults that replace the normal one. A fault without a case here leaves res
// untouched, so callers have to pick out the others beforehand, as on_create does with refuses().
void Service::answer_fault(Fault fault, httplib::Response& res) {
    switch (fault) {
    case Fault::ServerErrorHtml: {
        static const std::array<std::pair<int, std::string_view>, 3> errors{
            {{500, "Internal Server Error"}, {502, "Bad Gateway"}, {503, "Service Temporarily Unavailable"}}};
        const auto& [status, reason] = errors[dice_.pick(errors.size())];
        send_html_error(res, status, reason);
        return;
    }
    case Fault::Unauthorized:
        send_refusal(res, 401, "Unauthorized: the API key was refused");
        return;
    case Fault::TooManyRequests:
        send_refusal(res, 429, "Too many requests, slow down");
        return;
    case Fault::NotJson:
        // Status 200 in both variants, so only the body gives the fault away: JSON cut in the
        // middle of a string, or an HTML page.
        res.status = 200;
        if (dice_.pick(2) == 0) {
            res.set_content(R"({"code":200,"msg":"success","data":{"taskId)", "application/json");
        } else {
            res.set_content("<html><body><p>Service is under maintenance</p></body></html>", "text/html");
        }
        return;
    case Fault::NotObject: {
        // Each of these parses as JSON, so a client that checks only for parse errors would go on
        // to look for members in a list, a text or null.
        static const std::array<std::string_view, 3> bodies{"[]", R"("ok")", "null"};
        res.status = 200;
        res.set_content(std::string(bodies[dice_.pick(bodies.size())]), "application/json");
        return;
    }
    default:
        return;
    }
}

// True means res is already filled, or the connection dropped, and the handler must return at
// once. A hang is looked at before a gateway error, so it wins when both are running.
bool Service::answer_outage(const httplib::Request& req, httplib::Response& res) {
    const auto now = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point hang_until;
    std::chrono::steady_clock::time_point gateway_until;
    int status = 0;
    {
        // The values are copied out because the pause below can be long, and holding the lock
        // through it would block the other handlers.
        std::lock_guard lock(mutex_);
        hang_until = hang_until_;
        gateway_until = gateway_until_;
        status = gateway_status_;
    }
    if (now < hang_until) {
        // The cast drops the fraction of a millisecond, and the added one makes up for it: with
        // 2.7 ms left it waits 3 ms, not 2, and does not wake before the hang is over.
        pause(std::chrono::duration_cast<std::chrono::milliseconds>(hang_until - now) + std::chrono::milliseconds(1));
        if (drop_connection(req, false)) {
            // Goes nowhere; without an answer httplib waits out its keep-alive time on the
            // stand-in socket.
            send_html_error(res, 503, "Service Temporarily Unavailable");
            return true;
        }
        // Where the connection cannot be dropped it stays silent on, so the client gives up
        // as it would on a hung server, and what comes after breaks off: an answer, even an
        // error page, would tell it the request was turned away unmade.
        pause(options_.stall);
        cut_off_answer(res);
        return true;
    }
    if (now < gateway_until) {
        // The status number goes out as it was set, and any value but 504 and 502 gets the wording
        // of a 503.
        send_html_error(res, status,
                        status == 504   ? "Gateway Time-out"
                        : status == 502 ? "Bad Gateway"
                                        : "Service Temporarily Unavailable");
        return true;
    }
    return false;
}

// Called once the task is stored, so the client is left not knowing that its request succeeded.
// The silent kind stalls before the drop, the reset kind is told apart by the flag given to
// drop_connection, and the gateway kind does get an answer, but one without the task's id.
void Service::lose_answer(Fault fault, const httplib::Request& req, httplib::Response& res) {
    if (fault == Fault::GatewayTimeout) {
        send_html_error(res, 504, "Gateway Time-out");
        return;
    }
    if (fault == Fault::AnswerLostSilent) {
        pause(options_.stall);
    }
    if (drop_connection(req, fault == Fault::AnswerLostReset)) {
        return;  // what res holds goes nowhere
    }
    // Where the connection cannot be dropped: an answer cut off after its head, lost all the same.
    cut_off_answer(res);
}

void Service::gateway_errors_for(int status, std::chrono::milliseconds duration) {
    std::lock_guard lock(mutex_);
    gateway_status_ = status;
    // Overwrites the end of an earlier outage instead of extending it, so a duration of zero ends
    // one that is running.
    gateway_until_ = std::chrono::steady_clock::now() + duration;
}

void Service::hang_for(std::chrono::milliseconds duration) {
    std::lock_guard lock(mutex_);
    // A request already waiting keeps the end it copied: a later call changes only the requests
    // that arrive after it.
    hang_until_ = std::chrono::steady_clock::now() + duration;
}

void Service::on_create(const httplib::Request& req, httplib::Response& res) {
    if (answer_outage(req, res)) return;
    if (answer_script("create", req, res)) return;
    if (!authorized(req)) {
        send_refusal(res, 401, "Authentication failed: invalid or missing API key");
        return;
    }
    // With exceptions off, a body that does not parse comes back as a discarded value, which
    // shape_problem reports.
    const json body = json::parse(req.body, nullptr, false);
    if (const std::string problem = shape_problem(body); !problem.empty()) {
        send_refusal(res, 400, problem);
        return;
    }
    const std::string model = body["model"].get<std::string>();
    if (std::find(options_.models.begin(), options_.models.end(), model) == options_.models.end()) {
        // Refused inside an HTTP 200, with the 400 only in the body's code, unlike the malformed
        // body above, which gets a real 400.
        send_json(res, 200, json{{"code", 400}, {"msg", "The model " + model + " is not supported"}, {"data", nullptr}});
        return;
    }
    const auto fault = dice_.roll(Route::Create);
    // Answered before anything is stored, so a refused creation leaves no task behind and costs no
    // credit.
    if (fault && refuses(*fault)) {
        answer_fault(*fault, res);
        return;
    }

    {
        std::lock_guard lock(mutex_);
        // Without a value in credits_ there is no limit, and nothing is counted down further on.
        if (credits_ && *credits_ <= 0) {
            send_json(res, 200, json{{"code", 429}, {"msg", "The current credits are insufficient"}});
            return;
        }
    }

    Task task;
    task.title = body["title"].get<std::string>();
    task.created = Clock::now();
    // fault may be empty, and an empty optional equals no value, so a creation without a fault
    // leaves each of these flags false.
    task.numeric_id = fault == Fault::NumericTaskId;
    task.lower_case = fault == Fault::LowerCaseStatus;
    task.duplicate_entries = fault == Fault::DuplicateEntries;
    task.non_http_audio = fault == Fault::NonHttpAudio;
    task.bad_metadata = fault == Fault::BadMetadata;
    // Sets callback_audio along with the status. The list below can draw the same status, but then
    // without that flag.
    if (fault == Fault::CallbackException) {
        task.terminal = "CALLBACK_EXCEPTION";
        task.callback_audio = true;
    }
    if (fault == Fault::TerminalStatus) {
        static const std::array<const char*, 8> endings{"CONTENT_FILTER", "SENSITIVE_WORD_ERROR",
                                                        "GENERATE_AUDIO_FAILED", "CREATE_TASK_FAILED",
                                                        "CALLBACK_EXCEPTION", "ERROR", "FAILED", "BLOCKED"};
        task.terminal = endings[dice_.pick(endings.size())];
    }
    {
        std::lock_guard lock(mutex_);
        // Number, id and entry are settled under one lock, so two creations at the same time
        // cannot get the same number.
        task.number = created_++;
        task.id = task_id(options_.seed, task.number, task.numeric_id);
        tasks_.emplace(task.id, task);
        if (credits_) --*credits_;
    }
    // Comes after the task is stored and the credit taken: a client that simply repeats the
    // request makes a second task and pays again.
    if (fault && loses_answer(*fault)) {
        lose_answer(*fault, req, res);
        return;
    }
    send_json(res, 200, creation_answer(task));
}

void Service::on_status(const httplib::Request& req, httplib::Response& res) {
    if (answer_outage(req, res)) return;
    if (answer_script("status", req, res)) return;
    if (!authorized(req)) {
        send_refusal(res, 401, "Authentication failed: invalid or missing API key");
        return;
    }
    if (const auto fault = dice_.roll(Route::Status)) {
        answer_fault(*fault, res);
        return;
    }
    // A missing parameter reads as an empty text and is then looked up like any other id.
    const std::string id = req.get_param_value("taskId");
    std::optional<Task> task;
    {
        std::lock_guard lock(mutex_);
        if (auto found = tasks_.find(id); found != tasks_.end()) task = found->second;
    }
    if (!task) {
        send_json(res, 200, unknown_task_answer(id));
        return;
    }
    // The age is worked out afresh from the creation time at each request. This handler stores no
    // progress, so how often a client polls does not move a task along.
    const RecordContext context{Clock::now() - task->created, options_.task_duration, options_.versions, base_url_};
    send_json(res, 200, status_record(*task, context));
}

void Service::on_lyrics(const httplib::Request& req, httplib::Response& res) {
    if (answer_outage(req, res)) return;
    if (answer_script("lyrics", req, res)) return;
    if (!authorized(req)) {
        send_refusal(res, 401, "Authentication failed: invalid or missing API key");
        return;
    }
    const json body = json::parse(req.body, nullptr, false);
    // The order matters: a body that failed to parse is no object and stops at the first test, and
    // each member is known to exist before [] reads it, which on a const object must not be given
    // a missing key.
    if (!body.is_object() || !body.contains("taskId") || !body["taskId"].is_string() || !body.contains("audioId") ||
        !body["audioId"].is_string()) {
        send_refusal(res, 400, "expected taskId and audioId (strings)");
        return;
    }
    const std::string id = body["taskId"].get<std::string>();
    std::optional<Task> task;
    {
        std::lock_guard lock(mutex_);
        if (auto found = tasks_.find(id); found != tasks_.end()) task = found->second;
    }
    const std::string audio = body["audioId"].get<std::string>();
    bool known_version = false;
    // An audio id is the task's id, a dash and a version from 1 up: with two versions, task "abc"
    // has "abc-1" and "abc-2", and "abc-3" is unknown. With no task the loop never starts, so
    // getting past the check below also means task holds a value.
    for (int v = 1; task && v <= options_.versions; ++v) known_version |= audio == task->id + "-" + std::to_string(v);
    if (!known_version) {
        send_json(res, 200, unknown_task_answer(id));
        return;
    }
    // Rolled on dice of its own, so lyrics requests take no rolls from dice_, which the creation
    // and status handlers use.
    const auto fault = lyrics_dice_.roll(Route::Lyrics);
    if (fault == Fault::LyricsServerError) {
        send_html_error(res, 500, "Internal Server Error");
        return;
    }
    // If the pause returns false the handler stops there and leaves res as it is. Otherwise the
    // proper answer follows, only late.
    if (fault == Fault::StallLyrics && !pause(options_.stall)) return;
    if (fault == Fault::NoTimedWords) {
        send_json(res, 200, json{{"code", 200}, {"msg", "success"}, {"data", {{"alignedWords", json::array()}}}});
        return;
    }
    send_json(res, 200, timed_lyrics_answer(*task, fault == Fault::SnakeCaseTimes));
}

void Service::on_credit(const httplib::Request& req, httplib::Response& res) {
    if (answer_outage(req, res)) return;
    if (answer_script("credit", req, res)) return;
    std::optional<long long> credits;
    {
        std::lock_guard lock(mutex_);
        credits = credits_;
    }
    // Checked before the key, so a service without credits answers 404 to everyone, as if the
    // route did not exist.
    if (!credits) {
        send_refusal(res, 404, "no such route");
        return;
    }
    if (!authorized(req)) {
        send_refusal(res, 401, "Authentication failed: invalid or missing API key");
        return;
    }
    send_json(res, 200, json{{"code", 200}, {"msg", "success"}, {"data", *credits}});
}

}  // namespace morvesk::sim
