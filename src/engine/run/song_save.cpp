#include "engine/run/song_save.h"

#include <set>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "engine/run/version_tags.h"
#include "engine/service/audio_address.h"
#include "engine/service/version_details.h"
#include "engine/storage/catalogue.h"
#include "engine/text/frame_text.h"
#include "engine/text/log_text.h"
#include "engine/storage/output_naming.h"
#include "engine/storage/path_text.h"
#include "engine/storage/version_folder.h"

namespace morvesk {

namespace {

struct VersionToFetch {
    const AudioVersion* audio;
    std::size_t number;  // its Version_{number} folder
};

// The versions not saved yet, each with its number: its place in the answer, unless a
// version saved before already holds that number (the service listed them in another
// order), then the lowest free one.
std::vector<VersionToFetch> versions_to_fetch(const std::vector<AudioVersion>& versions,
                                              const std::map<std::size_t, std::string>& saved)
{
    // Keys compared normalised: an address may come back written otherwise.
    std::unordered_set<std::string> saved_keys;
    std::set<std::size_t> taken;
    for (const auto& [number, key] : saved) {
        taken.insert(number);
        if (!key.empty()) {
            saved_keys.insert(normalised_address(key));
        }
    }
    std::vector<VersionToFetch> missing;
    for (std::size_t index = 0; index < versions.size(); ++index) {
        const std::size_t place = index + 1;
        const auto by_place = saved.find(place);
        const bool saved_by_place = by_place != saved.end() && by_place->second.empty();
        if (!saved_keys.contains(normalised_address(versions[index].key())) && !saved_by_place) {
            missing.push_back({&versions[index], place});
        }
    }
    for (VersionToFetch& version : missing) {
        if (taken.contains(version.number)) {
            version.number = 1;
            while (taken.contains(version.number)) {
                ++version.number;
            }
        }
        taken.insert(version.number);
    }
    return missing;
}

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
                      const std::filesystem::path& saved_as, const LogSink& log)
{
    const std::filesystem::path file = version_folder({}, tags.version) / saved_as.filename();
    const CatalogueRow row{catalogue_time_now(), tags.title, tags.version, file,        details.duration,
                           tags.style,           tags.prompt, tags.model,  tags.task_id, tags.clip_id};
    if (const auto failure = append_to_catalogue(song.output, row)) {
        write_line(log, "No se pudo anotar " + file_name_text(saved_as) + " en " + CATALOGUE_NAME + ": " + *failure);
    }
}

}  // namespace

SaveResult save_song(SunoClient& client, const SongToSave& song, const nlohmann::json& record, Journal* journal,
              const LogSink& log)
{
    const AudioVersions audio = SunoClient::audio_urls(record);
    const std::string task = clean_for_log(song.task_id);
    if (audio.kept.empty()) {
        write_line(log, "La tarea " + task + " terminó sin direcciones de audio; queda pendiente.");
        return {0, false};
    }
    if (audio.ignored > 0) {
        write_line(log, "La tarea " + task + " trae " + std::to_string(audio.kept.size() + audio.ignored) +
                            " direcciones de audio; se guardan las " + std::to_string(audio.kept.size()) +
                            " primeras y se ignoran las demás.");
    }
    const std::size_t count = audio.kept.size();
    const std::vector<VersionToFetch> missing = versions_to_fetch(audio.kept, song.saved_versions);
    int saved_now = 0;
    bool destination_failed = false;
    for (const VersionToFetch& version : missing) {
        const std::string file_name = version_file_name(song.title, version.number, count);
        const std::filesystem::path folder = version_folder(song.output, version.number);
        std::optional<std::string> problem = prepare_version_folder(song.output, folder);
        if (!problem && file_name.find('\0') != std::string::npos) {
            problem = "el nombre contiene un carácter nulo";
        }
        if (problem) {
            write_line(log, "No se pudo guardar " + clean_for_log(file_name) + " en " +
                                clean_for_log(utf8_from_path(folder)) + ": " + *problem);
            destination_failed = true;
            continue;
        }
        const VersionDetails details = version_details(record, version.audio->url);
        const SongTags tags = tags_for(song, version.number, count, details, catalogue_time_now());
        const auto tag = [&](PartFile& file) { tag_version(file, tags, details.image_url, client, log); };
        const auto saved_as = client.download(version.audio->url, folder / path_from_utf8(file_name), tag);
        destination_failed = destination_failed || client.disk_failed;
        if (saved_as) {
            // First thing after publishing, so that a program killed later leaves no file
            // without its row.
            add_to_catalogue(song, tags, details, *saved_as, log);
            ++saved_now;
            if (journal != nullptr) {
                journal->add_saved(song.task_id, version.number, version.audio->key());
            }
            write_line(log, "Guardada: " + file_name_text(*saved_as));
        }
    }
    const bool complete = static_cast<std::size_t>(saved_now) == missing.size();
    if (journal != nullptr && complete) {
        journal->add_done(song.task_id);
    }
    return {saved_now, complete, destination_failed, static_cast<int>(missing.size()) - saved_now};
}

}  // namespace morvesk
