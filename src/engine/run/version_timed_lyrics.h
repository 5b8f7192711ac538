#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/service/status_record.h"
#include "engine/service/suno_client.h"
#include "engine/service/version_details.h"
#include "engine/text/sinks.h"
#include "engine/text/timed_lines.h"

namespace morvesk {

// The sung lines of one version with their times, asked once from the service for both
// its tag and its .lrc file. None when the service gives none (an instrumental, a failing
// answer, a stop); then one line "Sin letra sincronizada para {file_name}: {reason}",
// except for a plain instrumental (the record says so or has no lyrics, and the answer
// has no words). Lines starting past `length_ms` (when known) go.
std::vector<TimedLine> fetch_timed_lines(SunoClient& client, const std::string& task_id, const AudioVersion& audio,
                                         const VersionDetails& details, std::optional<std::int64_t> length_ms,
                                         const std::string& file_name, const LogSink& log);

// Writes the lines as the .lrc file beside the published `audio`; nothing when there are
// none. A failure is the same one line and costs nothing else.
void save_lrc_file(const std::filesystem::path& audio, const std::string& title, std::optional<std::int64_t> length_ms,
                   const std::vector<TimedLine>& lines, const LogSink& log);

}  // namespace morvesk
