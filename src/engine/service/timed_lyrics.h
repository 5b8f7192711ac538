#pragma once

#include <string>
#include <vector>

#include "engine/result.h"
#include "engine/service/suno_client.h"
#include "engine/text/timed_lines.h"

namespace morvesk {

// The timed words the service gives for one version of a task, asked with the client's key
// within Timings' timed-lyrics bounds; the client's stop ends the exchange at once. No words
// (an instrumental) is an empty list; the failure is the reason for a log line.
Result<std::vector<TimedWord>> fetch_timed_words(SunoClient& client, const std::string& task_id,
                                                 const std::string& audio_id);

}  // namespace morvesk
