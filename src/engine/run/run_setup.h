#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/result.h"

namespace morvesk {

enum class SetupProblem {
    missing_key,
    invalid_key,
    invalid_counts,
    refused_address,
    folder_not_made,
    folder_not_writable,
};

// Why a run cannot start, in Spanish. Each front end keeps its own wording: the window
// shows the title and the message in a dialog (a folder it cannot make only in its log),
// the command line prints the message.
struct SetupFailure {
    SetupProblem problem;
    std::string title;
    std::string message;
};

// The counts as the window's fields hold them, trimmed; the command line checks its own
// options and gives none.
struct TypedCounts {
    std::string total;
    std::string batch;
};

struct RunRequest {
    // Trimmed by the front end: each knows the white space its input may bring.
    std::string api_key;
    std::optional<TypedCounts> counts;
    // Nothing when the run needs no folder of its own (a recovery saves each song where its
    // run meant it to go); an empty path is the working folder.
    std::optional<std::filesystem::path> output;
    std::string base_url;  // empty: the compiled-in address or its override
};

// What a run starts from, once every check passed.
struct RunPlan {
    std::string api_key;
    std::string base_url;
    std::filesystem::path output;  // made and writable; empty when none was asked for
    int total = 1;                 // clamped to the run's limits; 1 without typed counts
    int batch = 1;
};

// Checks a request in the order the user meets its parts: the key, the counts, the
// service's address, then the output folder, which is made and probed last so that a
// refused request leaves nothing behind. Nothing is sent.
Result<RunPlan, SetupFailure> prepare_run(const RunRequest& request);

}  // namespace morvesk
