/*
 * Blocks the calling thread while the service is out of reach, alternating interruptible sleeps
 * with probes through the client. One steady-clock start feeds both the limit and the time
 * reported back. The waiting sink hears true only after the early returns, and each way out of the
 * loop then reaches the matching false.
 */
#include "engine/run/outage_wait.h"

#include <algorithm>
#include <string>

namespace morvesk {
namespace {

using Clock = std::chrono::steady_clock;

long long whole_seconds_up(std::chrono::milliseconds time)
{
    // Rounds up, so 1500 ms reads as 2 s, and a time under one second shows as 1, not 0.
    return std::max<long long>(1, (time.count() + 999) / 1000);
}

std::string duration_text(std::chrono::milliseconds time)
{
    using namespace std::chrono;
    // Larger units serve exact multiples only: 120 min gives "2 h", while 90 s falls through to
    // "90 s".
    if (time >= hours(1) && time % hours(1) == milliseconds::zero()) {
        return std::to_string(duration_cast<hours>(time).count()) + " h";
    }
    if (time >= minutes(1) && time % minutes(1) == milliseconds::zero()) {
        return std::to_string(duration_cast<minutes>(time).count()) + " min";
    }
    return std::to_string(whole_seconds_up(time)) + " s";
}

void tell(const RunObserver::NetworkWait& waiting, bool value)
{
    if (waiting) {
        waiting(value);
    }
}

}  // namespace

OutageWaited wait_out_outage(SunoClient& client, const StopSignal& stop, const RunObserver::NetworkWait& waiting,
                             bool known_away)
{
    const Clock::time_point start = Clock::now();
    const auto away = [start] { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start); };
    if (stop.is_set()) {
        return {OutageEnd::stopped, away()};
    }
    if (!known_away && client.answers()) {
        return {OutageEnd::not_away, away()};
    }
    const Timings& timings = client.timings;
    write_line(client.log(), "Sin conexión con el servicio; se reintentará cada " +
                               std::to_string(whole_seconds_up(timings.outage_probe_interval)) + " s.");
    tell(waiting, true);
    OutageWaited waited{OutageEnd::too_long, {}};
    for (;;) {
        // Measured from the start each round, so time spent inside probes counts against the limit
        // too.
        const auto left = timings.outage_limit - away();
        if (left <= std::chrono::milliseconds::zero()) {
            write_line(client.log(), "Sin conexión con el servicio durante " + duration_text(timings.outage_limit) +
                                       "; se termina la ejecución.");
            break;
        }
        // With 10 s left and a 30 s interval this sleeps 10 s, and one last probe follows before
        // the limit ends the loop.
        if (stop.wait_for(std::min(timings.outage_probe_interval, left))) {
            waited.end = OutageEnd::stopped;
            break;
        }
        if (client.answers()) {
            write_line(client.log(), "Conexión recuperada.");
            waited.end = OutageEnd::back;
            break;
        }
    }
    tell(waiting, false);
    waited.away = away();
    return waited;
}

}  // namespace morvesk
