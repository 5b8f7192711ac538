#include "engine/run/conversions.h"

#include <algorithm>
#include <utility>

#include "engine/storage/catalogue.h"
#include "engine/storage/conversion_tags.h"
#include "engine/storage/file_layer.h"
#include "engine/storage/output_naming.h"
#include "engine/storage/part_file.h"
#include "engine/storage/path_text.h"
#include "engine/text/log_text.h"

namespace morvesk {
namespace {

constexpr int ASK_TRIES = 3;
constexpr int DOWNLOAD_TRIES = 3;

std::vector<ConversionKind> chosen_kinds(ConversionChoice choice)
{
    std::vector<ConversionKind> kinds;
    if (choice.wav) {
        kinds.push_back(ConversionKind::wav);
    }
    if (choice.stems) {
        kinds.push_back(ConversionKind::stems);
    }
    return kinds;
}

// The files a conversion makes beside the version's MP3, in the order of the service's
// addresses, and the words added to the title of each.
struct MadeFile {
    std::filesystem::path name;
    std::string title_suffix;
};

std::vector<MadeFile> made_files(ConversionKind kind, const std::filesystem::path& mp3)
{
    const std::string stem = utf8_from_path(mp3.stem());
    if (kind == ConversionKind::wav) {
        return {{mp3.parent_path() / path_from_utf8(stem + ".wav"), ""}};
    }
    return {{mp3.parent_path() / path_from_utf8(stem + " (voz).mp3"), " (voz)"},
            {mp3.parent_path() / path_from_utf8(stem + " (instrumental).mp3"), " (instrumental)"}};
}

// Whether `file` is one an earlier run published: files reach their name only whole, and
// this one starts with the very tag it would be given now.
bool saved_before(const std::filesystem::path& file, const std::string& tag)
{
    const files::FileResult<files::FileRead> head = files::read_regular(file, 0, tag.size(), files::Links::follow);
    return head && head->text == tag;
}

}  // namespace

Conversions::Conversions(const RunTools& run, ConversionChoice choice)
    : client_(run.client), journal_(run.journal), log_(run.log), choice_(choice), stop_(run.stop), timings_(run.timings)
{
}

std::string Conversions::failure_line(const Job& job, const std::string& reason) const
{
    const std::string file = clean_for_log(file_name_text(job.mp3));
    return (job.kind == ConversionKind::wav ? "No se pudo obtener el WAV de " : "No se pudo separar la voz de ") +
           file + ": " + reason;
}

void Conversions::ask(const SavedVersion& saved)
{
    const Song& song = saved.song;
    const std::size_t number = saved.version.number;
    const std::string& clip_id = saved.version.recorded.audio.clip_id;
    const VersionDetails& details = saved.version.recorded.details;
    for (const ConversionKind kind : chosen_kinds(choice_)) {
        // After a stop, or once the service refused the key or the credits ran out, nothing
        // more is paid for.
        if (stop_.is_set() || asking_ended_) {
            return;
        }
        Job job;
        job.song = song;
        job.kind = kind;
        job.mp3 = saved.file;
        job.conversion = {number, std::string(conversion_kind_name(kind)), clip_id,
                          utf8_from_path(version_folder({}, number) / saved.file.filename()), {}};
        job.details = details;
        if (clip_id.empty()) {
            ++counts_.failed;
            write_line(log_, failure_line(job, "el servicio no dio el identificador de la versión"));
            continue;
        }
        // Noted before it is sent: from here on it is never asked again, across runs too.
        // As for songs, a journal unusable from the start (said once) holds nothing back.
        if (journal_ != nullptr && (!journal_->prepare_submission() ||
                                    (journal_->usable() && !journal_->add_conversion_asked(job.song.task_id, job.conversion)))) {
            ++counts_.failed;
            write_line(log_, failure_line(job, "la lista de canciones pendientes no pudo anotarla, y sin anotarla "
                                               "no se pide"));
            continue;
        }
        ++songs_[job.song.task_id].open;
        asked_any_ = true;
        job.deadline = Clock::now() + timings_.deadline;
        jobs_.push_back(std::move(job));
        send(jobs_.back());
    }
}

void Conversions::send(Job& job)
{
    ++job.ask_tries;
    Result<std::string, ConversionRefusal> asked =
        request_conversion(client_, job.kind, job.song.task_id, job.conversion.audio_id);
    const auto now = Clock::now();
    if (asked) {
        job.conversion.conversion_id = std::move(*asked);
        if (journal_ != nullptr) {
            (void)journal_->add_conversion_task(job.song.task_id, job.conversion.version, job.conversion.kind,
                                          job.conversion.conversion_id);
        }
        job.due = now + timings_.poll_interval;
        job.deadline = now + timings_.deadline;
        return;
    }
    const ConversionRefusal& refusal = asked.error();
    const std::string text = clean_for_log(refusal.text);
    if ((refusal.unreachable || refusal.busy) && !stop_.is_set()) {
        // An outage, or a service or gateway saying it is busy, is waited out, not counted:
        // the request is sent again once it ends, within the conversion's own bound.
        --job.ask_tries;
        job.due = now + timings_.poll_interval;
        return;
    }
    if (refusal.account != AccountProblem::none) {
        if (!std::exchange(asking_ended_, true)) {
            write_line(log_, "No se piden más conversiones: el servicio no las acepta (" + text + ").");
        }
        settle(job, false, text);
    } else if (refusal.answer_lost) {
        settle(job, false, "la petición se envió, pero su respuesta no llegó (" + text +
                               "); puede estar hecha, y no se vuelve a pedir para no pagarla dos veces");
    } else if (refusal.not_arrived && job.ask_tries < ASK_TRIES && !stop_.is_set()) {
        job.due = now + timings_.poll_interval;  // it never arrived: asking again pays nothing twice
    } else {
        settle(job, false, text);
    }
}

void Conversions::query(Job& job)
{
    const ConversionStatus status = conversion_status(client_, job.kind, job.conversion.conversion_id);
    switch (status.state) {
    case ConversionState::succeeded:
        save_files(job, status.urls);
        return;
    case ConversionState::failed:
        settle(job, false, clean_for_log(status.text));
        return;
    case ConversionState::unknown:
        settle(job, false, "el servicio no conoce su tarea " + clean_for_log(job.conversion.conversion_id));
        return;
    case ConversionState::refused:
        refused(clean_for_log(status.text));
        return;
    case ConversionState::pending:
    case ConversionState::unreachable:
        job.due = Clock::now() + timings_.poll_interval;
        return;
    }
}

void Conversions::list_in_catalogue(const Job& job, const std::string& title_suffix,
                                    const std::filesystem::path& listed)
{
    // What the version's tag says of it, under the file's own title, but for two facts:
    // the length is the service's figure, as the file made is not measured, and the task's
    // and version's ids are as the service wrote them, the ids the conversion was asked
    // with (the tag's are cleaned for a frame).
    CatalogueRow row{{version_facts(job.song, job.details, job.conversion.version), listed, job.details.duration},
                     catalogue_time_now()};
    row.title += title_suffix;
    row.task_id = job.song.task_id;
    row.clip_id = job.conversion.audio_id;
    (void)append_to_catalogue(job.song.output, row, log_);
}

void Conversions::save_files(Job& job, const std::vector<std::string>& urls)
{
    const std::vector<MadeFile> files = made_files(job.kind, job.mp3);
    job.saved_files.resize(files.size(), false);
    bool disk_failed = false;
    for (std::size_t i = 0; i < files.size() && i < urls.size(); ++i) {
        if (job.saved_files[i]) {
            continue;
        }
        const MadeFile& made = files[i];
        // Tagged like the version it comes from: its own tag, read back from its MP3.
        const Result<std::string> tag = tag_of_saved_version(job.mp3, made.title_suffix);
        const std::filesystem::path listed = version_folder({}, job.conversion.version) / made.name.filename();
        // A run killed between the voice and the instrumental left the voice saved: it is
        // not fetched twice, only listed if the kill came before its row.
        if (job.resumed && job.kind == ConversionKind::stems && tag && saved_before(made.name, *tag)) {
            job.saved_files[i] = true;
            if (!catalogue_lists(job.song.output, listed)) {
                list_in_catalogue(job, made.title_suffix, listed);
            }
            continue;
        }
        const auto tag_it = [&](PartFile& file) {
            Status tagged = tag ? (job.kind == ConversionKind::wav ? tag_wav_part(file, *tag) : tag_mp3_part(file, *tag))
                                : Status(fail(tag.error()));
            if (!tagged) {
                write_line(log_, "No se pudieron escribir las etiquetas de " +
                                     clean_for_log(file_name_text(file.destination())) + ": " + tagged.error());
            }
        };
        const auto saved = client_.download(urls[i], made.name, tag_it);
        if (!saved) {
            disk_failed = disk_failed || saved.error().disk;
            continue;
        }
        job.saved_files[i] = true;
        list_in_catalogue(job, made.title_suffix, version_folder({}, job.conversion.version) / saved->filename());
        write_line(log_, "Guardada: " + file_name_text(*saved));
    }
    if (std::all_of(job.saved_files.begin(), job.saved_files.end(), [](bool saved) { return saved; }) &&
        urls.size() >= files.size()) {
        settle(job, true, {});
    } else if (disk_failed && std::none_of(job.saved_files.begin(), job.saved_files.end(), [](bool saved) { return saved; })) {
        // Paid and still kept by the service: a recovery fetches it once the disk has room.
        write_line(log_, failure_line(job, "no se pudo guardar en el disco; queda pendiente para la próxima recuperación"));
        job.settled = true;
        ++counts_.left;
    } else if (disk_failed) {
        settle(job, false, "no se pudo guardar en el disco");
    } else if (++job.download_tries >= DOWNLOAD_TRIES) {
        settle(job, false, "no se pudo descargar");
    } else {
        job.due = Clock::now() + timings_.poll_interval;
    }
}

void Conversions::refused(const std::string& text)
{
    if (!std::exchange(asking_ended_, true)) {
        write_line(log_, "No se piden más conversiones: el servicio no las acepta (" + text + ").");
    }
    // With the key refused none can be queried: the paid ones stay pending for a recovery,
    // those never sent are given up unpaid.
    for (Job& job : jobs_) {
        if (job.settled) {
            continue;
        }
        if (job.conversion.conversion_id.empty()) {
            settle(job, false, text);
        } else {
            job.settled = true;
            ++counts_.left;
        }
    }
}

void Conversions::settle(Job& job, bool saved, const std::string& reason)
{
    job.settled = true;
    if (saved) {
        ++counts_.saved;
    } else {
        ++counts_.failed;
        write_line(log_, failure_line(job, reason));
    }
    if (journal_ != nullptr) {
        (void)journal_->add_conversion_settled(job.song.task_id, job.conversion.version, job.conversion.kind);
    }
    note_settled(job.song.task_id);
}

void Conversions::note_settled(const std::string& task_id)
{
    SongState& song = songs_[task_id];
    if (--song.open == 0 && song.complete && journal_ != nullptr) {
        (void)journal_->add_done(task_id);
    }
}

void Conversions::song_complete(const std::string& task_id)
{
    SongState& song = songs_[task_id];
    song.complete = true;
    if (song.open == 0 && journal_ != nullptr) {
        (void)journal_->add_done(task_id);
    }
}

void Conversions::resume(const PendingSong& song)
{
    const auto now = Clock::now();
    for (const PendingConversion& conversion : song.conversions) {
        Job job;
        job.song = noted_song(song);
        job.kind = conversion.kind == "wav" ? ConversionKind::wav : ConversionKind::stems;
        job.conversion = conversion;
        job.mp3 = song.output / path_from_utf8(conversion.file);
        job.due = now;
        job.deadline = now + timings_.deadline;
        job.resumed = true;
        ++songs_[song.task_id].open;
        asked_any_ = true;
        jobs_.push_back(std::move(job));
        // The journal names the version's MP3 in its version folder; anything else (a record
        // gone wrong) would put files outside the output folder.
        const std::filesystem::path file = path_from_utf8(conversion.file);
        if (file != version_folder({}, conversion.version) / file.filename() || file.extension() != ".mp3") {
            settle(jobs_.back(), false, "la lista de canciones pendientes no dice bien dónde está su versión");
        } else if (conversion.conversion_id.empty()) {
            settle(jobs_.back(), false,
                   "se pidió en una ejecución anterior y su respuesta no llegó; puede estar hecha, y no se vuelve "
                   "a pedir para no pagarla dos veces");
        }
    }
    std::erase_if(jobs_, [](const Job& job) { return job.settled; });
}

void Conversions::collect()
{
    const auto now = Clock::now();
    for (Job& job : jobs_) {
        if (stop_.is_set()) {
            break;
        }
        if (job.settled || job.due > now) {
            continue;
        }
        if (job.conversion.conversion_id.empty()) {
            send(job);
        } else {
            query(job);
        }
    }
    std::erase_if(jobs_, [](const Job& job) { return job.settled; });
}

void Conversions::finish()
{
    while (!jobs_.empty() && !stop_.is_set()) {
        collect();
        const auto now = Clock::now();
        // Past its bound a conversion is left to a recovery, as a song is; one that never
        // reached the service is given up, unpaid.
        for (Job& job : jobs_) {
            if (now >= job.deadline && job.conversion.conversion_id.empty()) {
                settle(job, false, "no se pudo enviar la petición al servicio");
            }
        }
        std::erase_if(jobs_, [](const Job& job) { return job.settled; });
        const auto past = std::erase_if(jobs_, [now](const Job& job) { return now >= job.deadline; });
        counts_.left += static_cast<int>(past);
        if (jobs_.empty()) {
            break;
        }
        auto next = jobs_.front().due;
        for (const Job& job : jobs_) {
            next = std::min({next, job.due, job.deadline});
        }
        if (next > now) {
            stop_.wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(next - now) +
                           std::chrono::milliseconds(1));
        }
    }
    // Known never to have reached the service: nothing is paid, and a recovery would take
    // them for asked.
    for (Job& job : jobs_) {
        if (job.conversion.conversion_id.empty()) {
            settle(job, false, "no se pudo enviar la petición al servicio");
        }
    }
    std::erase_if(jobs_, [](const Job& job) { return job.settled; });
    counts_.left += static_cast<int>(jobs_.size());
    jobs_.clear();
    if (!asked_any_) {
        return;
    }
    std::string line = "Conversiones: " + std::to_string(counts_.saved) + " guardada(s) y " +
                       std::to_string(counts_.failed) + " fallida(s)";
    if (counts_.left > 0) {
        line += "; " + std::to_string(counts_.left) + " siguen en curso y quedan pendientes para la próxima recuperación";
    }
    write_line(log_, line + ".");
}

}  // namespace morvesk
