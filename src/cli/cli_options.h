#pragma once

#include <optional>
#include <string>
#include <vector>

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

struct ParseResult {
    std::optional<CliOptions> options;  // nothing: `error` says why
    std::string error;
    bool bad_count = false;
};

ParseResult parse_cli(const std::vector<std::string>& args);

extern const std::string USAGE;
// How to stop a run, as the platform offers it; part of USAGE.
extern const char* const STOP_HELP;

}  // namespace morvesk::cli
