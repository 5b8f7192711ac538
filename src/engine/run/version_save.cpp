#include "engine/run/version_save.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/run/song_save.h"
#include "engine/run/synced_lyrics.h"
#include "engine/run/version_tags.h"
#include "engine/storage/catalogue.h"
#include "engine/storage/mpeg_length.h"
#include "engine/storage/output_naming.h"
#include "engine/storage/playlist.h"
#include "engine/storage/song_tags.h"
#include "engine/storage/path_text.h"
#include "engine/storage/version_folder.h"
#include "engine/text/frame_text.h"
#include "engine/text/log_text.h"

namespace morvesk {
namespace {

std::filesystem::path folder_name(const std::filesystem::path& folder);

SongTags tags_for(const SongToSave& song, const VersionToSave& version, const std::string& saved_at)
{
    const VersionDetails& details = version.details;
    SongTags tags;
    tags.title = clean_frame_text(song.title, false, FRAME_TEXT_MAX_BYTES);
    tags.version = version.number;
    tags.versions = version.versions;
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
    tags.artist = details.artist.empty() ? std::string("Suno") : details.artist;
    // One folder of songs is one album in a player, not one album per song.
    tags.album = clean_frame_text(utf8_from_path(folder_name(song.output)), false, FRAME_TEXT_MAX_BYTES);
    return tags;
}

// "." and a trailing separator name the folder they stand for.
std::filesystem::path folder_name(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::path whole = std::filesystem::absolute(folder, error);
    if (error) whole = folder;
    whole = whole.lexically_normal();
    return whole.has_filename() ? whole.filename() : whole.parent_path().filename();
}

std::optional<double> seconds_of(std::optional<std::int64_t> ms)
{
    if (!ms) return std::nullopt;
    return static_cast<double>(*ms) / 1000.0;
}

// The catalogue row and the playlist entry of a published file, each unless
// `check_listed` finds it there already.
void add_to_lists(const SongToSave& song, const SongTags& tags, const std::filesystem::path& saved_as,
                  const LogSink& log, bool check_listed = false)
{
    const std::filesystem::path file = version_folder({}, tags.version) / saved_as.filename();
    const CatalogueRow row{.saved_at = catalogue_time_now(),
                           .title = tags.title,
                           .version = tags.version,
                           .file = file,
                           .duration = seconds_of(tags.length_ms),
                           .style = tags.style,
                           .prompt = tags.prompt,
                           .model = tags.model,
                           .task_id = tags.task_id,
                           .clip_id = tags.clip_id};
    if (!check_listed || !catalogue_lists(song.output, file)) {
        if (const Status appended = append_to_catalogue(song.output, row, log); !appended) {
            write_line(log, "No se pudo anotar " + file_name_text(saved_as) + " en " + CATALOGUE_NAME + ": " +
                                appended.error());
        }
    }
    const PlaylistEntry entry{.title = tags.title, .version = tags.version, .file = file, .duration = seconds_of(tags.length_ms)};
    if (!check_listed || !playlist_lists(song.output, file)) {
        if (const Status appended = append_to_playlist(song.output, entry, log); !appended) {
            write_line(log, "No se pudo anotar " + file_name_text(saved_as) + " en " + PLAYLIST_NAME + ": " +
                                appended.error());
        }
    }
}

}  // namespace

Result<std::filesystem::path, VersionFailure> save_version(SunoClient& client, const SongToSave& song,
                                                           const VersionToSave& version, Journal* journal,
                                                           const LogSink& log)
{
    const std::string file_name = version_file_name(song.title, version.number, version.versions);
    const std::filesystem::path folder = version_folder(song.output, version.number);
    Status ready = prepare_version_folder(song.output, folder);
    if (ready && file_name.find('\0') != std::string::npos) {
        ready = fail("el nombre contiene un carácter nulo");
    }
    if (!ready) {
        write_line(log, "No se pudo guardar " + clean_for_log(file_name) + " en " +
                            clean_for_log(utf8_from_path(folder)) + ": " + ready.error());
        return fail(VersionFailure::no_place);
    }
    SongTags tags = tags_for(song, version, catalogue_time_now());
    // The lyrics' times are on the service's clock, so its figure bounds them.
    const std::optional<std::int64_t> served_length_ms = tags.length_ms;
    std::vector<TimedLine> synced;  // fetched once, for the tag and the .lrc file
    const auto tag = [&](PartFile& file) {
        // The service's figure can be far off the audio it serves; the frames are not.
        if (const std::optional<std::int64_t> measured = measured_length_ms(
                [&file](std::uint64_t offset, std::size_t max_bytes) { return file.read(offset, max_bytes); })) {
            tags.length_ms = measured;
        }
        synced = fetch_synced_lines(client, song.task_id, version.audio, version.details, served_length_ms,
                                    file_name_text(file.destination()), log);
        SongTags with_lyrics = tags;
        with_lyrics.synced_lyrics = synced;
        tag_version(file, std::move(with_lyrics), version.details.image_url, client, log);
        // Before the name appears: a program killed after it leaves recovery the name to
        // finish, not a song to download twice.
        if (journal != nullptr) {
            (void)journal->add_publishing(song.task_id, version.number, version.audio.key(), file.destination());
        }
    };
    const auto saved_as = client.download(version.audio.url, folder / path_from_utf8(file_name), tag);
    if (!saved_as) {
        const DownloadFailure& failure = saved_as.error();
        if (failure.disk) {
            return fail(VersionFailure::no_place);
        }
        const bool gone = failure.kind == http::FailureKind::refused && (failure.status == 404 || failure.status == 410);
        return fail(gone ? VersionFailure::gone : VersionFailure::not_fetched);
    }
    if (const auto published = after_publishing.load()) {
        published(*saved_as);
    }
    // First thing after publishing, so that a program killed later leaves no file without
    // its row; what a kill keeps from it before the journal's note, recovery adds.
    add_to_lists(song, tags, *saved_as, log);
    save_lrc_file(*saved_as, tags.title, tags.length_ms, synced, log);
    if (journal != nullptr) {
        (void)journal->add_saved(song.task_id, version.number, version.audio.key());
    }
    write_line(log, "Guardada: " + file_name_text(*saved_as));
    if (song.on_saved) {
        song.on_saved({song.task_id, song.title, song.prompt, song.output, version.number, version.audio.clip_id,
                       *saved_as, version.details});
    }
    return *saved_as;
}

std::optional<std::filesystem::path> finish_published_version(SunoClient& client, const SongToSave& song,
                                                              const VersionToSave& version,
                                                              const PublishingVersion& published, Journal* journal,
                                                              const LogSink& log)
{
    const std::filesystem::path& file = published.file;
    if (file.parent_path() != version_folder(song.output, version.number)) {
        return std::nullopt;
    }
    const std::optional<SavedIdentity> identity = read_saved_identity(file);
    SongTags tags = tags_for(song, version, catalogue_time_now());
    if (!identity || identity->task_id != tags.task_id || identity->version != version.number) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> served_length_ms = tags.length_ms;
    if (const std::optional<std::int64_t> measured = measured_length_ms(file)) {
        tags.length_ms = measured;
    }
    add_to_lists(song, tags, file, log, /*check_listed=*/true);
    std::filesystem::path lrc = file;
    lrc.replace_extension(".lrc");
    std::error_code error;
    if (std::filesystem::symlink_status(lrc, error).type() == std::filesystem::file_type::not_found) {
        const std::vector<TimedLine> synced = fetch_synced_lines(client, song.task_id, version.audio, version.details,
                                                                 served_length_ms, file_name_text(file), log);
        save_lrc_file(file, tags.title, tags.length_ms, synced, log);
    }
    if (journal != nullptr) {
        (void)journal->add_saved(song.task_id, version.number, version.audio.key());
    }
    write_line(log, "Guardada: " + file_name_text(file));
    if (song.on_saved) {
        song.on_saved({song.task_id, song.title, song.prompt, song.output, version.number, version.audio.clip_id, file,
                       version.details});
    }
    return file;
}

}  // namespace morvesk
