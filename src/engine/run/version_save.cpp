#include "engine/run/version_save.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/run/version_timed_lyrics.h"
#include "engine/storage/catalogue.h"
#include "engine/storage/file_layer.h"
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

SongTags tags_for(const Song& song, const VersionToSave& version, const std::string& saved_at)
{
    const VersionDetails& details = version.recorded.details;
    SongTags tags{version_facts(song, details, version.number)};
    tags.versions = version.versions;
    tags.lyrics = details.lyrics;
    // "YYYY-MM-DD…": the service's day when it gave one, else the day of saving.
    const std::string& day = details.created.empty() ? saved_at : details.created;
    tags.year = day.substr(0, 4);
    tags.day_month = day.substr(8, 2) + day.substr(5, 2);
    if (details.duration) {
        tags.length_ms = static_cast<std::int64_t>(*details.duration * 1000.0 + 0.5);
    }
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
// `check_listed` finds it there already: both say what its tag says, and the length the
// tag was given.
void add_to_lists(const Song& song, const SongTags& tags, const std::filesystem::path& saved_as,
                  const LogSink& log, bool check_listed = false)
{
    const ListedFile listed{tags, version_folder({}, tags.version) / saved_as.filename(), seconds_of(tags.length_ms)};
    if (!check_listed || !catalogue_lists(song.output, listed.file)) {
        (void)append_to_catalogue(song.output, {listed, catalogue_time_now()}, log);
    }
    if (!check_listed || !playlist_lists(song.output, listed.file)) {
        (void)append_to_playlist(song.output, listed, log);
    }
}

// Puts the program's tag, with the timed lyrics and the cover when there are any, in front
// of a complete download. A failure is one log line; the file is published either way.
void tag_download(PartFile& file, SongTags tags, std::vector<TimedLine> timed, Result<TagPicture> cover,
                  const LogSink& log)
{
    tags.timed_lyrics = std::move(timed);
    if (cover) {
        tags.cover = std::move(*cover);
    }
    const Result<RenderedTag> rendered =
        render_song_tag([&file](std::uint64_t offset, std::size_t max_bytes) { return file.read(offset, max_bytes); },
                        tags);
    std::string failure = rendered ? std::string() : rendered.error();
    if (rendered) {
        if (const Status replaced = file.replace_head(rendered->bytes, rendered->replaces); !replaced) {
            failure = replaced.error();
        }
    }
    if (!failure.empty()) {
        write_line(log, "No se pudieron escribir las etiquetas de " + file_name_text(file.destination()) + ": " +
                            failure);
    }
}

enum class Published {
    now,
    before_a_kill,  // by a program killed before its note: any of what follows may be there
};

// What follows a version's name, in this order: its catalogue row and playlist entry
// first, so that a program killed later leaves no file without its row (what a kill keeps
// from them before the journal's note, recovery adds); its .lrc file; the journal's note;
// the line; on_saved. After a kill the timed lyrics are asked only for a missing .lrc.
void finish_version(const RunTools& run, const SongToSave& to_save, const VersionToSave& version,
                    const SongTags& tags, std::optional<std::int64_t> served_length_ms,
                    const std::filesystem::path& file, Published when, std::vector<TimedLine> timed)
{
    const Song& song = to_save;
    const AudioVersion& audio = version.recorded.audio;
    add_to_lists(song, tags, file, run.log, /*check_listed=*/when == Published::before_a_kill);
    bool lrc_wanted = true;
    if (when == Published::before_a_kill) {
        std::filesystem::path lrc = file;
        lrc.replace_extension(".lrc");
        lrc_wanted = files::name_type(lrc) == std::filesystem::file_type::not_found;
        if (lrc_wanted) {
            timed = fetch_timed_lines(run.client, song.task_id, audio, version.recorded.details, served_length_ms,
                                        file_name_text(file), run.log);
        }
    }
    if (lrc_wanted) {
        save_lrc_file(file, tags.title, tags.length_ms, timed, run.log);
    }
    if (run.journal != nullptr) {
        (void)run.journal->add_saved(song.task_id, version.number, audio.key());
    }
    write_line(run.log, "Guardada: " + file_name_text(file));
    if (to_save.on_saved) {
        to_save.on_saved({song, version, file});
    }
}

}  // namespace

VersionFacts version_facts(const Song& song, const VersionDetails& details, std::size_t number)
{
    return {.title = clean_frame_text(song.title, false, FRAME_TEXT_MAX_BYTES),
            .version = number,
            .style = details.style,
            .prompt = clean_frame_text(song.prompt, true, FRAME_TEXT_MAX_BYTES),
            .model = details.model,
            .task_id = clean_frame_text(song.task_id, false, FRAME_TEXT_MAX_BYTES),
            .clip_id = details.clip_id};
}

Result<std::filesystem::path, VersionFailure> save_version(const RunTools& run, const SongToSave& to_save,
                                                           const VersionToSave& version)
{
    const Song& song = to_save;
    const LogSink& log = run.log;
    const AudioVersion& audio = version.recorded.audio;
    const VersionDetails& details = version.recorded.details;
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
    Result<ReceivedAudio, DownloadFailure> received =
        run.client.receive_audio(audio.url, folder / path_from_utf8(file_name));
    if (!received) {
        const DownloadFailure& failure = received.error();
        if (failure.disk) {
            return fail(VersionFailure::no_place);
        }
        const bool gone = failure.kind == http::FailureKind::refused && (failure.status == 404 || failure.status == 410);
        return fail(gone ? VersionFailure::gone : VersionFailure::not_fetched);
    }
    PartFile& file = received->file();
    const std::string name = file_name_text(file.destination());
    // The lyrics' times are on the service's clock, so its figure bounds them.
    const std::optional<std::int64_t> served_length_ms = tags.length_ms;
    // The service's figure can be far off the audio it serves; the frames are not.
    if (const std::optional<std::int64_t> measured = measured_length_ms(
            [&file](std::uint64_t offset, std::size_t max_bytes) { return file.read(offset, max_bytes); })) {
        tags.length_ms = measured;
    }
    // Asked once each, for the tag and the .lrc file.
    std::vector<TimedLine> timed =
        fetch_timed_lines(run.client, song.task_id, audio, details, served_length_ms, name, log);
    Result<TagPicture> cover = run.client.cover(details.image_url);
    if (!cover) {
        write_line(log, "Sin portada para " + name + ": " + cover.error());
    }
    tag_download(file, tags, timed, std::move(cover), log);
    // Before the name appears: a program killed after it leaves recovery the name to
    // finish, not a song to download twice.
    if (run.journal != nullptr) {
        (void)run.journal->add_publishing(song.task_id, version.number, audio.key(), file.destination());
    }
    const Result<std::filesystem::path, DownloadFailure> saved_as = received->publish(log);
    if (!saved_as) {
        return fail(VersionFailure::no_place);
    }
    if (const auto published = after_publishing.load()) {
        published(*saved_as);
    }
    finish_version(run, to_save, version, tags, served_length_ms, *saved_as, Published::now, std::move(timed));
    return *saved_as;
}

std::optional<std::filesystem::path> finish_published_version(const RunTools& run, const SongToSave& to_save,
                                                              const VersionToSave& version,
                                                              const PublishingVersion& published)
{
    const Song& song = to_save;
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
    finish_version(run, to_save, version, tags, served_length_ms, file, Published::before_a_kill, {});
    return file;
}

}  // namespace morvesk
