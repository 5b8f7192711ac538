// Headless runs on the same engine as the window, for overnight or server use.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/desktop_module.h"
#include "cli/exit_codes.h"
#include "cli/host.h"
#include "cli/interrupts.h"
#include "engine/run/recovery.h"
#include "engine/run/run.h"
#include "engine/run/run_setup.h"
#include "engine/run/stop_flag.h"
#include "engine/storage/path_text.h"
#include "engine/text/environment.h"
#include "engine/text/local_time.h"
#include "state/settings.h"
#include "ui/desktop/silent_buses.h"
#include "ui/desktop/stay_awake.h"

namespace {

using namespace morvesk;

std::mutex print_mutex;
bool output_closed = false;  // under print_mutex

// A closed standard output only ends the printing; the run goes on.
void print_line(const std::string& text)
{
    const std::tm local = local_time(std::time(nullptr));
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    std::lock_guard lock(print_mutex);
    if (output_closed) return;
    output_closed = !cli::write_text(stdout, std::string(stamp) + "  " + text + "\n");
}

std::string trimmed(std::string text)
{
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(first, last - first + 1);
}

// Only the store needs Qt: a key from the environment starts the run without it.
std::string api_key_from_environment_or_store(cli::QtSession& qt)
{
    if (const auto env = environment_variable("MORVESK_API_KEY")) {
        std::string key = trimmed(*env);
        if (!key.empty()) return key;
    }
    return trimmed(qt.stored_api_key());
}

std::filesystem::path default_output()
{
    const std::optional<std::string> chosen = state::output_setting(state::load_settings());
    if (chosen && !chosen->empty()) return path_from_utf8(*chosen);
    return state::default_output_folder();
}

// The command line's wording of a refused start: the missing key alone is told with its
// title.
std::string refusal_line(const SetupFailure& failure)
{
    if (failure.problem == SetupProblem::missing_key) return failure.title + ": " + failure.message;
    return failure.message;
}

// 0 when every pending song was saved or ended for good, 3 when some are still pending.
int exit_code(const RecoveryResult& result)
{
    if (result.stopped) return cli::EXIT_STOPPED;
    return result.settled ? cli::EXIT_ALL_SAVED : cli::EXIT_SOME_MISSING;
}

int exit_code(const RunSummary& summary)
{
    if (summary.end == RunEnd::stopped) return cli::EXIT_STOPPED;
    return summary.all_saved() ? cli::EXIT_ALL_SAVED : cli::EXIT_SOME_MISSING;
}

void announce_pending(Run& run)
{
    if (const std::size_t pending = run.pending(); pending > 0) {
        print_line("Hay " + std::to_string(pending) +
                   " canciones pendientes de una ejecución anterior; usa --recover para descargarlas.");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const cli::ConsoleSetup console;
    // First of all: every thread started later (the credential store's among them) must
    // inherit the blocked signals, or the first Ctrl-C could end the process outright.
    StopFlag stop;
    cli::Interrupts interrupts([&stop] {
        // Said before the flag is set: the run may end and say so the moment it sees it.
        print_line("Deteniendo después de la tarea actual… (Ctrl+C otra vez para salir ya)");
        stop.set();
    });

    const std::optional<std::vector<std::string>> arguments = cli::utf8_arguments(argc, argv);
    if (!arguments) {
        cli::write_text(stderr, "Un argumento no es texto válido (caracteres Unicode incorrectos).\n");
        return cli::EXIT_REFUSED;
    }
    if (arguments->empty()) {
        switch (cli::bare_start(cli::console_facts())) {
        case cli::BareStart::run:
            break;
        case cli::BareStart::help_and_refuse:
            // Unattended: refused, not "all saved".
            cli::write_text(stderr, cli::USAGE);
            return cli::EXIT_REFUSED;
        case cli::BareStart::help_and_wait:
            cli::write_text(stdout, cli::USAGE + "\nPulsa Intro para cerrar esta ventana.\n");
            std::getchar();
            return cli::EXIT_ALL_SAVED;
        }
    }
    const auto parsed = cli::parse_cli(*arguments);
    if (!parsed) {
        cli::write_text(stderr, parsed.error().text + "\n");
        if (!parsed.error().bad_count) cli::write_text(stderr, "\n" + cli::USAGE);
        return cli::EXIT_REFUSED;
    }
    const cli::CliOptions& options = *parsed;
    if (options.help) {
        cli::write_text(stdout, cli::USAGE);
        return cli::EXIT_ALL_SAVED;
    }

    std::optional<std::filesystem::path> output;
    if (!options.recover) {
        output = options.output ? path_from_utf8(trimmed(*options.output)) : default_output();
    }
    // A bus that takes the connection and never answers would hold this thread, and Qt's
    // exit, for ever: such a bus counts as none, and staying awake says so if it matters.
    desktop::keep_off_silent_buses();
    // For the credential store, which speaks D-Bus through Qt; made only when it is asked.
    cli::QtSession qt(argc, argv);
    // The counts were checked with the options; the address is the compiled-in one or its override.
    const auto plan = prepare_run({
        .api_key = api_key_from_environment_or_store(qt),
        .counts = std::nullopt,
        .output = output,
        .base_url = {},
    });
    if (!plan) {
        cli::write_text(stderr, refusal_line(plan.error()) + "\n");
        return cli::EXIT_REFUSED;
    }

    std::string model;
    if (options.model) {
        model = *options.model;
    } else {
        Result<std::string> chosen = state::model_setting(state::load_settings());
        if (!chosen) {
            cli::write_text(stderr, chosen.error() + "\n");
            return cli::EXIT_REFUSED;
        }
        model = std::move(*chosen);
    }

    if (const auto line = state::ignored_appdata_line()) print_line(*line);
    Run run({.api_key = plan->api_key,
             .base_url = plan->base_url,
             .model = model,
             .timings = Timings{},
             .journal_file = state::journal_file()},
            {.log = print_line,
             .progress = [](int done, int total) {
                 print_line(std::to_string(done) + " de " + std::to_string(total) + " canciones completadas");
             },
             .network_wait = {},
             .time_left = {},
             .summary = {}},
            stop);
    // Asked for beside the work, which starts at once whatever the desktop does.
    const desktop::StayAwake awake(print_line);
    if (options.recover) return exit_code(run.recover(WhenNonePending::say_so));

    announce_pending(run);
    const RunSummary summary =
        run.generate({.output = plan->output, .total = options.total, .batch = options.batch,
                      .conversions = {options.wav, options.stems}});
    if (const std::size_t left = run.close_journal().value_or(0); left > 0) {
        print_line(std::to_string(left) +
                   " canción(es) ya enviada(s) quedan pendientes; se descargarán con --recover o al pulsar "
                   "«Iniciar generación» en la ventana.");
    }
    return exit_code(summary);
}
