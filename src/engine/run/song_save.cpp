#include "engine/run/song_save.h"

#include <system_error>
#include <vector>

#include "engine/run/version_tags.h"
#include "engine/service/version_details.h"
#include "engine/storage/catalogue.h"
#include "engine/text/frame_text.h"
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

namespace {

SongTags tags_for(const SongToSave& song, std::size_t version, std::size_t versions, const VersionDetails& details,
                  const std::string& saved_at)
{
    SongTags tags;
    tags.title = clean_frame_text(song.title, false, FRAME_TEXT_MAX_BYTES);
    tags.version = version;
    tags.versions = versions;
    tags.style = details.style;
    tags.prompt = clean_frame_text(song.prompt, true, FRAME_TEXT_MAX_BYTES);
    tags.lyrics = details.lyrics;
    // "YYYY-MM-DD…": the service's day when it gave one, else the day of saving.
    const std::string& day = details.created.empty() ? saved_at : details.created;
    tags.year = day.substr(0, 4);
    tags.day_month = day.substr(8, 2) + day.substr(5, 2);
    if (details.duration) {
        tags.length_ms = static_cast<std::int64_t>(*details.duration * 1000.0 + 0.5);
    }
    tags.task_id = clean_frame_text(song.task_id, false, FRAME_TEXT_MAX_BYTES);
    tags.clip_id = details.clip_id;
    tags.model = details.model;
    return tags;
}

void add_to_catalogue(const SongToSave& song, const SongTags& tags, const VersionDetails& details,
                      const std::string& saved_at, const std::filesystem::path& saved_as, const LogSink& log)
{
    const CatalogueRow row{saved_at,     tags.title,   tags.version,
                           saved_as.lexically_relative(song.output), details.duration, tags.style,
                           tags.prompt,  tags.model,   tags.task_id, tags.clip_id};
    if (const auto failure = append_to_catalogue(song.output, row)) {
        write_line(log, "No se pudo anotar " + file_name_text(saved_as) + " en " + CATALOGUE_NAME + ": " + *failure);
    }
}

}  // namespace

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
        const VersionDetails details = version_details(record, urls[index]);
        const std::string saved_at = catalogue_time_now();
        const SongTags tags = tags_for(song, version, urls.size(), details, saved_at);
        const auto tag = [&](PartFile& file) { tag_version(file, tags, details.image_url, client.timings, log); };
        if (const auto saved_as = client.download(urls[index], folder / path_from_utf8(file_name), tag)) {
            ++saved_now;
            ++saved_in_all;
            if (journal != nullptr) {
                note_journal_failure(log, song.task_id, journal->add_saved(song.task_id, version));
            }
            write_line(log, "Guardada: " + file_name_text(*saved_as));
            add_to_catalogue(song, tags, details, saved_at, *saved_as, log);
        }
    }
    const bool complete = saved_in_all == urls.size();
    if (journal != nullptr && complete) {
        note_journal_failure(log, song.task_id, journal->add_done(song.task_id));
    }
    return {saved_now, complete};
}

}  // namespace morvesk
