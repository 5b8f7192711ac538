#include "engine/run/recovery.h"

#include <algorithm>

#include "engine/storage/path_text.h"
#include "engine/text/log_text.h"
#include "engine/run/conversions.h"
#include "engine/run/song_completed.h"
#include "engine/run/song_save.h"
#include "engine/run/task_wait.h"

namespace morvesk {
namespace {

using SystemClock = std::chrono::system_clock;

// The usual wait, cut short where the task would be given up anyway.
std::chrono::milliseconds poll_limit(const PendingSong& song, const Timings& timings)
{
    // Time left until the song reaches FORGET_AFTER. It is negative for a song already past that
    // age, which the clamp turns into zero; a recent song is held to the normal deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(song.submitted + FORGET_AFTER -
                                                                            SystemClock::now());
    return std::clamp(left, std::chrono::milliseconds::zero(), timings.deadline);
}

// One answer "no such task" may be the service's passing fault; only three, an hour
// apart at least, write the song off.
constexpr int NOT_FOUND_ANSWERS = 3;
constexpr std::chrono::hours NOT_FOUND_SPAN{1};

// Counts the answer just received on top of the recorded ones. With two recorded, the first 40
// minutes ago, the count reaches three but the span is too short, so the song stays; at 60 minutes
// it is gone.
bool plainly_gone(const PendingSong& song, SystemClock::time_point now)
{
    // first_not_found is read only when an answer was recorded; otherwise the span starts now and
    // is zero.
    const auto first = song.times_not_found > 0 ? song.first_not_found : now;
    return song.times_not_found + 1 >= NOT_FOUND_ANSWERS && now - first >= NOT_FOUND_SPAN;
}

// A disk that has no place for a song three recoveries running will not get one.
constexpr int UNSAVED_TRIES = 3;

// Past the service's keeping time by the local clock. A submission time in the future
// means the clock moved; the song is then never taken as old.
bool past_keeping(const PendingSong& song, SystemClock::time_point now)
{
    return now >= song.submitted + FORGET_AFTER;
}

// A little slack for a clock set right by a few seconds meanwhile.
constexpr std::chrono::minutes CLOCK_SLACK{5};

void give_up(Journal& journal, const PendingSong& song, const LogSink& log)
{
    write_line(log, "Tarea " + clean_for_log(song.task_id) + " ya no está disponible en el servicio.");
    (void)journal.add_done(song.task_id);
}

}  // namespace

RecoveryResult recover_songs(const RunTools& tools, const std::vector<PendingSong>& songs)
{
    if (tools.journal == nullptr) return {.settled = false};
    Journal& journal = *tools.journal;
    const LogSink& log = tools.log;
    const StopFlag& stop = tools.stop;
    const Timings& timings = tools.timings;
    write_line(log, "Recuperando " + std::to_string(songs.size()) + " canciones pendientes.");
    // Once the service said it cannot serve, each later song gets one query, not a wait.
    bool service_busy = false;
    RecoveryResult result;
    // Only what earlier runs asked for: a recovery pays for nothing new.
    Conversions converting(tools, {});
    bool clock_said = false;
    for (const PendingSong& song : songs) {
        if (stop.is_set() || result.network_lost) {
            result.settled = false;
            break;
        }
        // Never resolved against the working folder: that would scatter songs wherever
        // recovery happens to start.
        if (!song.output.is_absolute()) {
            write_line(log, "La canción " + clean_for_log(song.title) + " no se puede recuperar: su carpeta «" +
                                clean_for_log(utf8_from_path(song.output)) + "» no es una ruta completa.");
            (void)journal.add_done(song.task_id);
            continue;
        }
        if (!clock_said && song.submitted > SystemClock::now() + CLOCK_SLACK) {
            write_line(log, "El reloj del sistema ha cambiado desde que se enviaron algunas canciones; se conservan "
                            "pendientes.");
            clock_said = true;
        }
        const auto busy_wait = service_busy ? std::chrono::milliseconds::zero() : timings.busy_wait;
        const TaskOutcome outcome =
            poll_task(tools, song.task_id, {poll_limit(song, timings), true, busy_wait});
        switch (outcome.end) {
        case TaskEnd::succeeded: {
            bool saved_or_given_up = false;
            SongToSave to_save{noted_song(song), song.saved_versions};
            to_save.publishing = song.publishing;
            if (!song.conversions.empty()) {
                // Taken up first: the song is noted done only once they are settled too.
                converting.resume(song);
                to_save.on_complete = [&converting](const std::string& task_id) { converting.song_complete(task_id); };
            }
            const SaveResult saved = save_song(tools, to_save, outcome.record);
            converting.collect();
            result.files += saved.saved_now();
            if (!saved.complete && saved.destination_failed) {
                if (song.times_unsaved + 1 >= UNSAVED_TRIES) {
                    write_line(log, "La canción " + clean_for_log(song.title) + " no se pudo guardar en " +
                                        clean_for_log(utf8_from_path(song.output)) + " tras " +
                                        std::to_string(UNSAVED_TRIES) + " intentos; se da por perdida.");
                    (void)journal.add_done(song.task_id);
                    saved_or_given_up = true;
                } else {
                    (void)journal.add_unsaved(song.task_id);
                }
            }
            // Audio the service says is gone, of a song past its keeping time, will not come back.
            if (!saved.complete && !saved_or_given_up && !saved.destination_failed && saved.gone > 0 &&
                saved.gone == saved.not_fetched && past_keeping(song, SystemClock::now())) {
                give_up(journal, song, log);
                saved_or_given_up = true;
            }
            result.settled = result.settled && (saved.complete || saved_or_given_up);
            if (saved.saved_now() > 0) {
                ++result.songs;
                write_line(log, song_completed_line(song.title, saved.saved_now()));
            }
            break;
        }
        case TaskEnd::failed:
            (void)journal.add_done(song.task_id);
            break;
        case TaskEnd::forgotten:
            if (plainly_gone(song, SystemClock::now()) || past_keeping(song, SystemClock::now())) {
                give_up(journal, song, log);
            } else {
                write_line(log, "El servicio no encuentra la tarea " + clean_for_log(song.task_id) +
                                    "; se volverá a consultar en otra recuperación.");
                (void)journal.add_not_found(song.task_id);
                result.settled = false;
            }
            break;
        case TaskEnd::busy:
            write_line(log, "El servicio no atiende ahora (" + outcome.busy_reason + "); " + clean_for_log(song.title) +
                                " queda pendiente.");
            service_busy = true;
            result.settled = false;
            break;
        case TaskEnd::network_lost:
            result.network_lost = true;
            result.settled = false;
            break;
        case TaskEnd::unfinished:
            // The service still has it in the making: the local clock alone, which may
            // have moved, never writes it off.
            result.settled = false;
            break;
        }
    }
    if (!result.network_lost) {
        converting.finish();
    }
    result.settled = result.settled && converting.counts().left == 0;
    write_line(log, "Recuperación terminada: " + std::to_string(result.songs) + " canciones y " +
                        std::to_string(result.files) + " archivos descargados.");
    result.stopped = stop.is_set();
    return result;
}

RecoveryResult recover_earlier_songs(const RunTools& tools, WhenNonePending when_none)
{
    if (tools.journal == nullptr) return {.settled = false};
    // Settled before they are said, so that two programs starting at once never both say one.
    int answers_lost = 0;
    if (const auto lost = tools.journal->settle_lost_creations()) {
        for (const CreationNote& note : *lost) {
            write_line(tools.log, answer_lost_line(clean_for_log(note.title)));
            ++answers_lost;
        }
    }
    const Claim claim = tools.journal->claim_free();
    if (!claim) {
        write_line(tools.log, "No se pudo leer la lista de canciones pendientes: " + claim.error());
        return {.settled = false, .answers_lost = answers_lost};
    }
    if (claim->empty() && when_none == WhenNonePending::stay_silent) {
        return {.stopped = tools.stop.is_set(), .answers_lost = answers_lost};
    }
    RecoveryResult result = recover_songs(tools, *claim);
    result.answers_lost = answers_lost;
    return result;
}

}  // namespace morvesk
