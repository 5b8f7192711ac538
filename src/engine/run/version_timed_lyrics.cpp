/*
 * Turns the service's timed words for one version into sung lines, and writes such lines as an
 * .lrc file. The two steps share no state: the caller carries the lines from the first to the
 * second. Both report through one log helper, so their messages look alike.
 */
#include "engine/run/version_timed_lyrics.h"

#include "engine/service/timed_lyrics.h"
#include "engine/storage/lrc_file.h"
#include "engine/storage/path_text.h"
#include "engine/text/lrc_text.h"

namespace morvesk {
namespace {

void tell_none(const std::string& file_name, const std::string& reason, const LogSink& log)
{
    write_line(log, "Sin letra sincronizada para " + file_name + ": " + reason);
}

}  // namespace

std::vector<TimedLine> fetch_timed_lines(SunoClient& client, const std::string& task_id, const AudioVersion& audio,
                                         const VersionDetails& details, std::optional<std::int64_t> length_ms,
                                         const std::string& file_name, const LogSink& log)
{
    // Empty lyrics count as instrumental even when the record does not say so; a missing clip id
    // is then no news and goes unlogged.
    const bool instrumental = details.instrumental || details.lyrics.empty();
    if (audio.clip_id.empty()) {
        if (!instrumental) {
            tell_none(file_name, "el servicio no dio el identificador de la versión", log);
        }
        return {};
    }
    const Result<std::vector<TimedWord>> words = fetch_timed_words(client, task_id, audio.clip_id);
    if (!words) {
        tell_none(file_name, words.error(), log);
        return {};
    }
    std::vector<TimedLine> lines = group_timed_lines(*words, length_ms);
    // Silence needs both an instrumental and an answer without words. An instrumental whose words
    // all drop out in the grouping is still logged, with the second reason.
    if (lines.empty() && !(instrumental && words->empty())) {
        tell_none(file_name, words->empty() ? "el servicio no dio palabras con tiempo"
                                            : "ninguna línea cantada cae dentro de la canción",
                  log);
    }
    return lines;
}

void save_lrc_file(const std::filesystem::path& audio, const std::string& title, std::optional<std::int64_t> length_ms,
                   const std::vector<TimedLine>& lines, const LogSink& log)
{
    if (lines.empty()) {
        return;
    }
    if (const auto written = write_lrc_file(audio, lrc_text(title, length_ms, lines)); !written) {
        tell_none(file_name_text(audio), written.error(), log);
    }
}

}  // namespace morvesk
