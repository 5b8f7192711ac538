#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/result.h"

namespace morvesk::cli {

struct CliOptions {
    int total = 50;
    int batch = 20;
    std::optional<std::string> output;  // empty: the folder from the settings
    bool help = false;
    bool recover = false;  // download the songs of earlier runs instead of a new run
    std::optional<std::string> model;  // empty: the one from the settings, else the default
    bool wav = false;    // also a WAV of every version (paid)
    bool stems = false;  // also its voice and its instrumental apart (paid)
};

// Why a command line was refused. A bad count's reason says all there is; any other
// refusal is followed by the usage.
struct CliRefusal {
    std::string text;
    bool bad_count = false;
};
using ParseResult = Result<CliOptions, CliRefusal>;

ParseResult parse_cli(const std::vector<std::string>& args);

// What a start without arguments finds of its console.
struct ConsoleFacts {
    bool own_console = false;       // it lists this process alone: made for it, closed with it
    bool window_visible = false;    // the console's window
    bool owner_visible = false;     // the window owning it: Windows Terminal's, whose console window is hidden
    bool input_is_console = false;  // not NUL, a file or a pipe
    bool output_is_console = false;
};

enum class BareStart {
    run,              // typed at a prompt: a run with the defaults
    help_and_wait,    // double-clicked: the help, until Enter is pressed
    help_and_refuse,  // a console of its own that nobody sees or answers (Task Scheduler, hidden)
};

// A run with the stored key would start paid work unasked after a double click, and the
// window would close before anything could be read; nobody can press Enter where the
// console is hidden or input is not the console.
BareStart bare_start(const ConsoleFacts& facts);

extern const std::string USAGE;
// How to stop a run, as the platform offers it; part of USAGE.
extern const char* const STOP_HELP;

}  // namespace morvesk::cli
