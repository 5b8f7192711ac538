#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/result.h"
#include "engine/service/suno_client.h"

namespace morvesk {

// The provider's paid conversions of a finished version.
enum class ConversionKind {
    wav,    // the version as a lossless WAV
    stems,  // its voice and its instrumental apart
};

// As the journal writes it: "wav" or "stems".
std::string_view conversion_kind_name(ConversionKind kind);

// Why a conversion was not asked for; nothing is logged here, the caller names the file.
struct ConversionRefusal {
    AccountProblem account = AccountProblem::none;  // a key refused or no credits: ask no more
    // It never reached the service (no way there, a busy service): asking again later pays
    // nothing twice.
    bool not_arrived = false;
    bool unreachable = false;  // not arrived because no way to the service was found: an outage
    bool busy = false;         // not arrived because a gateway or the service said it is busy

    // Sent whole, its answer lost: it may be made and paid for, so it is never asked again.
    bool answer_lost = false;
    std::string text;  // Spanish, for the line
};

// The conversion's task id. A WAV the service says it made already (409) gives the task it
// names, so that it is fetched, not paid for again.
Result<std::string, ConversionRefusal> request_conversion(SunoClient& client, ConversionKind kind,
                                                          const std::string& task_id, const std::string& audio_id);

enum class ConversionState {
    pending,     // under way, or the query got no readable answer: ask again later
    succeeded,   // `urls` hold its files: the WAV, or the voice then the instrumental
    failed,      // ended for good; `text` says why
    unknown,     // the service does not know the task
    unreachable, // the query found no way to the service
    refused,     // the service refused the key: no conversion can be queried; `text` says it
};

struct ConversionStatus {
    ConversionState state = ConversionState::pending;
    std::vector<std::string> urls;
    std::string text;
};

// One query of the conversion's task; a failed query is pending, without a line.
ConversionStatus conversion_status(SunoClient& client, ConversionKind kind, const std::string& conversion_id);

}  // namespace morvesk
