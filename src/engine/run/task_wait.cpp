/*
 * Follows one task by asking for its status in a loop until an answer, a limit or the stop flag
 * settles it. Each answer is sorted in a fixed order: proxy refusal, stop, outage, unknown task,
 * busy service, then the task's own status. Two clocks run side by side: the deadline for the
 * whole wait, which an outage pushes back, and a shorter bound that runs while the service says it
 * is busy. What is left of both limits the pause before the next query.
 */
#include "engine/run/task_wait.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "engine/run/outage_wait.h"
#include "engine/text/log_text.h"

namespace morvesk {
namespace {

// A status not recognised here does not end the task, so polling goes on. Plain "FAILED" has to be
// listed because the suffix test needs the underscore.
bool is_terminal_failure(const std::string& status)
{
    static constexpr std::string_view TERMINAL[] = {"ERROR", "FAILED", "BLOCKED", "CONTENT_FILTER",
                                                    "SENSITIVE_WORD_ERROR"};
    // The service also reports failures as GENERATE_AUDIO_FAILED, CREATE_TASK_FAILED …
    return std::find(std::begin(TERMINAL), std::end(TERMINAL), status) != std::end(TERMINAL) ||
           status.ends_with("_FAILED");
}


}  // namespace

bool says_task_unknown(const StatusAnswer& answer)
{
    if (!answer) {
        return answer.error().http_status == 404 || answer.error().http_status == 410;
    }
    // An answer without a code compares unequal to 404, so it says nothing against the task.
    return answer->code == 404;
}

Status service_can_serve(const StatusAnswer& answer)
{
    static constexpr long BUSY_CODES[] = {405, 430, 455};
    const auto busy = [](long long code) {
        return std::find(std::begin(BUSY_CODES), std::end(BUSY_CODES), code) != std::end(BUSY_CODES);
    };
    // The text of the refusal becomes the outcome's busy_reason. Other errors, and a body without
    // a code, count as able to serve.
    if (!answer) {
        if (busy(answer.error().http_status)) {
            return fail("HTTP " + std::to_string(answer.error().http_status));
        }
    } else if (answer->code && busy(*answer->code)) {
        return fail("código " + std::to_string(*answer->code));
    }
    return {};
}

TaskOutcome poll_task(const RunTools& run, const std::string& task_id, PollRules rules)
{
    SunoClient& client = run.client;
    const StopFlag& stop = run.stop;
    const Timings& timings = run.timings;
    const LogSink& log = run.log;
    const RunObserver::NetworkWait& network_wait = run.network_wait;
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + rules.limit;
    // The largest time point means that no busy spell is running.
    auto busy_until = Clock::time_point::max();  // while the service says it cannot serve
    while (!stop.is_set()) {
        StatusAnswer answer = client.status(task_id);
        using Kind = StatusFailure::Kind;
        const auto failed = [&answer](Kind kind) { return !answer && answer.error().kind == kind; };
        if (failed(Kind::proxy_refused)) {
            TaskOutcome refused{TaskEnd::network_lost, {}};
            refused.proxy_refused = true;
            return refused;
        }
        if (failed(Kind::stopped)) {
            break;
        }
        // Any other end of the outage wait falls through, and the answer is treated as an ordinary
        // failed query.
        if (failed(Kind::unreachable) || failed(Kind::may_be_outage)) {
            const OutageWaited outage = wait_out_outage(client, stop, network_wait);
            if (outage.end == OutageEnd::too_long) {
                return {TaskEnd::network_lost, {}};
            }
            if (outage.end == OutageEnd::back) {
                // The song's wait is for the service, not for the network.
                deadline += outage.away;
                // Asks again at once, without a poll interval in between.
                continue;
            }
        }
        if (rules.end_when_forgotten && says_task_unknown(answer)) {
            return {TaskEnd::forgotten, {}};
        }
        // Without busy_wait this is always a success, so the optional is not read below when it is
        // empty.
        const Status serving = rules.busy_wait ? service_can_serve(answer) : Status();
        // With a busy_wait of 60 s, a busy answer at 10 s sets the bound to 70 s; a normal one at
        // 40 s clears it, and the next busy answer starts a full 60 s again. A busy_wait of 0 ends
        // at the first busy answer.
        if (serving) {
            busy_until = Clock::time_point::max();
        } else if (busy_until == Clock::time_point::max()) {
            busy_until = Clock::now() + *rules.busy_wait;
        }
        if (!serving && Clock::now() >= busy_until) {
            return {TaskEnd::busy, {}, serving.error()};
        }
        if (answer) {
            const std::string status = status_name(*answer);
            // CALLBACK_EXCEPTION is final too: the service could not reach the callback
            // address, which this program never listens on, and the audio may be there.
            const bool callback_failed = status == "CALLBACK_EXCEPTION";
            if (status == "SUCCESS" || (callback_failed && !audio_urls(*answer).kept.empty())) {
                return {TaskEnd::succeeded, std::move(*answer)};
            }
            if (callback_failed || is_terminal_failure(status)) {
                write_line(log, "Tarea " + clean_for_log(task_id) + " terminó con estado " +
                                    clean_for_log(status) + ".");
                if (status == "SENSITIVE_WORD_ERROR") {
                    write_line(log, "Motivo del servicio: la letra o la descripción tienen palabras que el servicio "
                                    "no permite.");
                } else if (!answer->failure_reason.empty()) {
                    write_line(log, "Motivo del servicio: " + clean_for_log(answer->failure_reason));
                }
                return {TaskEnd::failed, {}};
            }
        }
        // Checked after the query, so a limit of 0 still gets one. Less than a millisecond left is
        // cut to 0 and ends the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= std::chrono::milliseconds::zero()) {
            break;
        }
        auto wait = std::min(timings.poll_interval, left);
        if (!serving) {
            // Wakes in time for the busy bound: with a 30 s interval and 12 s of it left, the wait
            // is 12 s. The lower limit covers a bound that has just passed.
            const auto busy_left = std::chrono::duration_cast<std::chrono::milliseconds>(busy_until - Clock::now());
            wait = std::clamp(busy_left, std::chrono::milliseconds::zero(), wait);
        }
        if (rules.between_queries) {
            rules.between_queries();
            // The work took time of its own, so the wait is cut to the deadline again: 20 s left
            // and 15 s of work leave at most 5 s.
            const auto still_left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            wait = std::clamp(still_left, std::chrono::milliseconds::zero(), wait);
        }
        stop.wait_for(wait);
        // A wait that reached the deadline ends without one more query.
        if (Clock::now() >= deadline) {
            break;
        }
    }
    // The limit and the stop share this end; the flag tells them apart.
    return {TaskEnd::unfinished, {}};
}

}  // namespace morvesk
