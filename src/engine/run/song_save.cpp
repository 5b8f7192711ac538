#include "engine/run/song_save.h"

#include <system_error>
#include <vector>

#include "engine/text/log_text.h"
#include "engine/storage/output_naming.h"
#include "engine/storage/path_text.h"
#include "engine/storage/system_error_text.h"

namespace morvesk {

void note_journal_failure(const LogSink& log, const std::string& task_id, const std::optional<std::string>& failure)
{
    if (failure) {
        write_line(log, "No se pudo anotar la tarea " + clean_for_log(task_id) + " en el registro de canciones pendientes: " +
                            *failure);
    }
}

SaveResult save_song(SunoClient& client, const SongToSave& song, const nlohmann::json& record, Journal* journal,
              const LogSink& log)
{
    const std::vector<std::string> urls = SunoClient::audio_urls(record);
    int saved_now = 0;
    std::size_t saved_in_all = 0;
    for (std::size_t index = 0; index < urls.size(); ++index) {
        const std::size_t version = index + 1;
        if (song.saved_versions.contains(version)) {
            ++saved_in_all;
            continue;
        }
        const std::string file_name = version_file_name(song.title, version, urls.size());
        const std::filesystem::path folder = version_folder(song.output, version);
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            write_line(log, "No se pudo guardar " + file_name + ": " + system_error_text(error));
            continue;
        }
        if (const auto saved_as = client.download(urls[index], folder / path_from_utf8(file_name))) {
            ++saved_now;
            ++saved_in_all;
            if (journal != nullptr) {
                note_journal_failure(log, song.task_id, journal->add_saved(song.task_id, version));
            }
            write_line(log, "Guardada: " + file_name_text(*saved_as));
        }
    }
    const bool complete = saved_in_all == urls.size();
    if (journal != nullptr && complete) {
        note_journal_failure(log, song.task_id, journal->add_done(song.task_id));
    }
    return {saved_now, complete};
}

}  // namespace morvesk
