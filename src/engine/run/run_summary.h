#pragma once

namespace morvesk {

// Why a run ended.
enum class RunEnd {
    finished,            // every batch was handled
    stopped,             // the stop flag was seen
    key_refused,         // the service refused the key: no further song was sent
    no_credits,          // the account has no credits left: no further song was sent
    journal_unwritable,  // the journal could not note another song: no further song was sent
    network_lost,        // the service stayed out of reach past the bound: no further song was sent
    model_refused,       // the service does not know the model asked for: no further song was sent
    proxy_refused,       // a proxy asked for a user and password: no further song was sent
};

// What a finished run did.
struct RunSummary {
    int requested = 0;      // songs asked for
    int songs_done = 0;     // songs with at least one version saved
    int files = 0;          // versions saved
    int versions_left = 0;  // versions the service gave that could not be saved
    int answers_lost = 0;   // songs sent whose answer was lost: maybe made and paid for, not saved
    RunEnd end = RunEnd::finished;

    // Every song asked for was saved with every version the service gave.
    bool all_saved() const { return songs_done == requested && versions_left == 0; }
};

}  // namespace morvesk
