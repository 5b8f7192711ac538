#include "engine/run/recovery.h"

#include <algorithm>

#include "engine/text/log_text.h"
#include "engine/run/song_save.h"
#include "engine/run/task_wait.h"

namespace morvesk {
namespace {

using SystemClock = std::chrono::system_clock;

// The usual wait, cut short where the task would be given up anyway.
std::chrono::milliseconds poll_limit(const PendingSong& song, const Timings& timings)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(song.submitted + FORGET_AFTER -
                                                                            SystemClock::now());
    return std::clamp(left, std::chrono::milliseconds::zero(), timings.deadline);
}

void give_up(Journal& journal, const PendingSong& song, const LogSink& log)
{
    write_line(log, "Tarea " + clean_for_log(song.task_id) + " ya no está disponible en el servicio.");
    note_journal_failure(log, song.task_id, journal.add_done(song.task_id));
}

}  // namespace

RecoveryResult recover_songs(SunoClient& client, Journal& journal, const std::vector<PendingSong>& songs,
                             const LogSink& log, const StopFlag& stop, const Timings& timings)
{
    write_line(log, "Recuperando " + std::to_string(songs.size()) + " canciones pendientes.");
    RecoveryResult result;
    for (const PendingSong& song : songs) {
        if (stop.is_set()) {
            result.settled = false;
            break;
        }
        const TaskOutcome outcome =
            poll_task(client, song.task_id, stop, timings, {poll_limit(song, timings), true}, log);
        switch (outcome.end) {
        case TaskEnd::succeeded: {
            const SaveResult saved =
                save_song(client, {song.task_id, song.title, {}, song.output, song.saved_versions}, outcome.record,
                          &journal, log);
            result.files += saved.saved_now;
            result.settled = result.settled && saved.complete;
            if (saved.saved_now > 0) {
                ++result.songs;
                write_line(log, "Canción completada: " + song.title + " (" + std::to_string(saved.saved_now) +
                                    " versión(es) guardada(s)).");
            }
            break;
        }
        case TaskEnd::failed:
            note_journal_failure(log, song.task_id, journal.add_done(song.task_id));
            break;
        case TaskEnd::forgotten:
            give_up(journal, song, log);
            break;
        case TaskEnd::unfinished:
            if (!stop.is_set() && SystemClock::now() >= song.submitted + FORGET_AFTER) {
                give_up(journal, song, log);
            } else {
                result.settled = false;
            }
            break;
        }
    }
    write_line(log, "Recuperación terminada: " + std::to_string(result.songs) + " canciones y " +
                        std::to_string(result.files) + " archivos descargados.");
    return result;
}

}  // namespace morvesk
