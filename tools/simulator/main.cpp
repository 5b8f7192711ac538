// Runs the simulated music service until SIGINT or SIGTERM.
#include "simulator/simulator.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using morvesk::sim::Fault;
using morvesk::sim::Options;

void print_help(std::ostream& out) {
    out << "Usage: morvesk-simulator [options]\n"
           "Serves a simulated music-generation API on 127.0.0.1 and prints its base URL.\n\n"
           "  --key K             API key clients must send (default demo-key)\n"
           "  --task-seconds S    time from creation to SUCCESS (default 3)\n"
           "  --versions N        audio versions per song (default 2)\n"
           "  --fault-rate R      chance in [0, 1] that a request misbehaves (default 0)\n"
           "  --faults K,K,...    fault kinds to draw from (default all):\n"
           "                      ";
    // Empty before the first name, so the list gets commas only between names.
    std::string_view separator;
    for (Fault fault : morvesk::sim::all_faults()) {
        out << separator << morvesk::sim::fault_name(fault);
        separator = ", ";
    }
    out << "\n"
           "                      and, only when named: ";
    separator = {};
    for (Fault fault : morvesk::sim::lost_answer_faults()) {
        out << separator << morvesk::sim::fault_name(fault);
        separator = ", ";
    }
    out << "\n"
           "  --seed N            seed of the fault dice (default 1)\n"
           "  --audio-seconds S   approximate length of each tune (default 1)\n"
           "  --credits N         the account's credits, one per accepted song or conversion\n"
           "                      (default 1000)\n"
           "  --conversion-polls N  queries a conversion reads PENDING before SUCCESS (default 1)\n"
           "  --failed-conversions N,N,...  conversions (numbered from 0) that end failed\n"
           "  --endless-conversions N,N,... conversions that never end\n"
           "  --cert F            certificate file (PEM); with --key-file serves HTTPS\n"
           "  --key-file F        private key file (PEM)\n"
           "  --away-after S      drop off the network S seconds after the start: connections\n"
           "                      are refused until it comes back on the same port\n"
           "  --away-for S        how long it stays away (default 60)\n"
           "  --help              show this text\n";
}

// Splits at commas; the last name ends at the end of the text. An empty item is an unknown kind,
// so both an empty list and a trailing comma, as in "audio-404,", throw.
std::vector<Fault> parse_faults(const std::string& list) {
    std::vector<Fault> faults;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string name = list.substr(start, comma - start);
        const auto fault = morvesk::sim::parse_fault(name);
        if (!fault) throw std::invalid_argument("unknown fault kind: " + name);
        faults.push_back(*fault);
        // After the last name this is size + 1, which ends the loop.
        start = comma + 1;
    }
    return faults;
}

// The whole text must be the number: "3s", " 3" and "+3" are refused, as is a value outside the
// range of Number or a minus sign for an unsigned type.
template <class Number>
Number number(std::string_view flag, const std::string& value) {
    Number parsed{};
    const char* end = value.data() + value.size();
    const auto [rest, error] = std::from_chars(value.data(), end, parsed);
    if (error != std::errc() || rest != end) {
        throw std::invalid_argument("bad value for " + std::string(flag) + ": " + value);
    }
    return parsed;
}

// An outage the program plays out on its own.
struct Outage {
    // Without a value no outage happens, even if --away-for was given.
    std::optional<std::chrono::milliseconds> after;
    std::chrono::milliseconds lasting{60'000};
};

std::chrono::milliseconds seconds_value(std::string_view flag, const std::string& value) {
    const double seconds = number<double>(flag, value);
    // Negated so that "nan", which from_chars accepts for a double, is refused together with
    // negative values.
    if (!(seconds >= 0.0)) throw std::invalid_argument("bad value for " + std::string(flag) + ": " + value);
    // Rounded to the nearest millisecond: "1.5" gives 1500.
    return std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

// Nothing when --help was asked for.
std::optional<Options> parse_options(int argc, char** argv, Outage& outage) {
    Options options;
    // Set here so that the program has a limit unless --credits overrides it, as the help text
    // promises.
    options.credits = 1000;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        // Tested before a value is demanded, as this is the one flag without one. It ends the
        // parsing at once, so later arguments are not checked, but a bad one before it still
        // throws.
        if (flag == "--help") return std::nullopt;
        if (i + 1 >= argc) throw std::invalid_argument("missing value for " + std::string(flag));
        // The next argument is taken whatever it looks like, so "--key --seed" makes "--seed" the
        // key.
        const std::string value = argv[++i];
        if (flag == "--key") {
            options.api_key = value;
        } else if (flag == "--task-seconds") {
            options.task_duration = std::chrono::milliseconds(std::llround(number<double>(flag, value) * 1000.0));
        } else if (flag == "--versions") {
            options.versions = number<int>(flag, value);
        } else if (flag == "--fault-rate") {
            options.fault_rate = number<double>(flag, value);
        } else if (flag == "--faults") {
            options.faults = parse_faults(value);
        } else if (flag == "--seed") {
            options.seed = number<std::uint32_t>(flag, value);
        } else if (flag == "--audio-seconds") {
            options.audio_seconds = number<double>(flag, value);
        } else if (flag == "--credits") {
            options.credits = number<long long>(flag, value);
        } else if (flag == "--conversion-polls") {
            options.conversion_polls = number<int>(flag, value);
        } else if (flag == "--failed-conversions" || flag == "--endless-conversions") {
            // Both flags share one loop, and repeating a flag adds to its list, whereas a repeated
            // --faults replaces the earlier one.
            std::vector<std::size_t>& numbers =
                flag == "--failed-conversions" ? options.failed_conversions : options.endless_conversions;
            std::size_t start = 0;
            // The same comma splitting as in parse_faults; an empty item fails in number().
            while (start <= value.size()) {
                const std::size_t end = std::min(value.find(',', start), value.size());
                numbers.push_back(number<std::size_t>(flag, value.substr(start, end - start)));
                start = end + 1;
            }
        } else if (flag == "--cert") {
            options.cert_file = value;
        } else if (flag == "--key-file") {
            options.key_file = value;
        } else if (flag == "--away-after") {
            outage.after = seconds_value(flag, value);
        } else if (flag == "--away-for") {
            outage.lasting = seconds_value(flag, value);
        } else {
            throw std::invalid_argument("unknown option " + std::string(flag));
        }
    }
    return options;
}

// Plays the outage on a thread of its own; ends early when the program is asked to end.
class OutagePlayer {
public:
    // The simulator is held by reference and must outlive this object. The outage is copied into
    // the thread, which may run on after the caller's argument is gone.
    OutagePlayer(morvesk::sim::Simulator& simulator, const Outage& outage) {
        if (!outage.after) return;
        thread_ = std::thread([this, &simulator, outage] {
            // Being asked to end during the first wait skips the outage altogether; during the
            // second it leaves the simulator away, and main stops it from there.
            if (wait(*outage.after)) return;
            simulator.vanish();
            std::cerr << "morvesk-simulator: away" << std::endl;
            if (wait(outage.lasting)) return;
            // An exception that left the thread function would terminate the process, so a failed
            // return is reported and the program keeps waiting for its signal.
            try {
                simulator.come_back();
                std::cerr << "morvesk-simulator: back" << std::endl;
            } catch (const std::exception& error) {
                std::cerr << "morvesk-simulator: " << error.what() << std::endl;
            }
        });
    }
    ~OutagePlayer() {
        {
            // The flag changes under the mutex, so the waiting thread cannot check it, miss the
            // notification and then sleep out its full time. The block releases the lock before
            // join(), because the thread needs it to wake up.
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        // After this the thread no longer uses the simulator. Without an outage there is no thread
        // to join.
        if (thread_.joinable()) thread_.join();
    }
    OutagePlayer(const OutagePlayer&) = delete;
    OutagePlayer& operator=(const OutagePlayer&) = delete;

private:
    // True when the program ends first.
    bool wait(std::chrono::milliseconds time) {
        std::unique_lock lock(mutex_);
        // Returns the predicate's value: true once ending_ is set, at once if it already was, and
        // false when the time has run out. Spurious wake-ups go back to waiting.
        return changed_.wait_for(lock, time, [this] { return ending_; });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_; set once and never cleared.
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace

// Exit codes: 0 after help or a signal, 2 for bad arguments, 1 when the simulator throws.
int main(int argc, char** argv) {
    std::optional<Options> options;
    Outage outage;
    try {
        options = parse_options(argc, argv, outage);
    } catch (const std::exception& error) {
        std::cerr << "morvesk-simulator: " << error.what() << "\nTry morvesk-simulator --help.\n";
        return 2;
    }
    if (!options) {
        print_help(std::cout);
        return 0;
    }

    // Blocked before any server thread exists, so only sigwait below sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // New threads inherit the mask of the thread that creates them, so this must come before the
    // simulator and the outage player are constructed.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        morvesk::sim::Simulator simulator(*options);
        // std::endl flushes, so a program reading this output through a pipe gets the URL right
        // away.
        std::cout << simulator.base_url() << std::endl;
        int received = 0;
        {
            // The inner block ends the player, and joins its thread, before stop() runs. Otherwise
            // come_back() could run during the stop or after it.
            const OutagePlayer player(simulator, outage);
            // Sleeps until one of the two blocked signals is pending and consumes it, so no signal
            // handler is needed and the shutdown below is ordinary code.
            sigwait(&signals, &received);
        }
        simulator.stop();
    } catch (const std::exception& error) {
        std::cerr << "morvesk-simulator: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
