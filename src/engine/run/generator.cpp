#include "engine/run/generator.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "engine/run/composer.h"
#include "engine/run/conversions.h"
#include "engine/run/outage_wait.h"
#include "engine/run/retry_pass.h"
#include "engine/run/song_completed.h"
#include "engine/run/song_save.h"
#include "engine/run/task_wait.h"
#include "engine/run/time_left.h"
#include "engine/storage/catalogue.h"
#include "engine/storage/playlist.h"
#include "engine/text/log_text.h"

namespace morvesk {
namespace {

struct AccountEnd {
    RunEnd end;
    std::string line;  // said once: the service's answer holds for every song still to come
};

std::optional<AccountEnd> account_end(AccountProblem problem, const std::string& model)
{
    switch (problem) {
    case AccountProblem::key_refused:
        return AccountEnd{RunEnd::key_refused, "El servicio rechazó la API Key; revisa la clave."};
    case AccountProblem::no_credits:
        return AccountEnd{RunEnd::no_credits, "El servicio indica que no quedan créditos."};
    case AccountProblem::model_refused:
        return AccountEnd{RunEnd::model_refused,
                          "El servicio no acepta el modelo " + clean_for_log(model) + "; elige otro modelo."};
    case AccountProblem::proxy_refused:
        return AccountEnd{RunEnd::proxy_refused, {}};  // the client said it
    case AccountProblem::none:
        break;
    }
    return std::nullopt;
}

// True when the query heard nothing at all from the service.
bool log_credits(Generator& run)
{
    const CreditsAnswer answer = run.client.credits_answer();
    if (answer.credits) {
        write_line(run.log, "Créditos disponibles: " + std::to_string(*answer.credits) + ".");
    }
    return answer.unanswered;
}

// The key of the song's note, written before its creation is asked for (empty without a
// journal); nothing, with the line that says why, when the journal cannot take it: a
// song paid for now could be lost.
std::optional<std::string> note_creation(Generator& run, const std::string& title)
{
    if (run.journal == nullptr) {
        return std::string();
    }
    Result<std::string> key = run.journal->add_creating(title, run.output);
    if (!key && !run.stop.is_set()) {
        write_line(run.log, "No se envían más canciones: la lista de canciones pendientes no puede anotarlas (" +
                                key.error() + "); se terminan las ya enviadas.");
    }
    if (!key) {
        return std::nullopt;
    }
    return std::move(*key);
}

// A creation that may have met an outage asks whether the service answers at all; while
// it does not, the wait costs the song nothing. When it answers, what failed counts as one
// of the song's attempts, which hold for the whole run. After an answer lost on its way
// the song is never asked for again, and the run goes on once the service answers.
// `network_lost` is set when an outage outlasted its bound.
Result<std::string, CreationFailure> create_through_outages(const RunTools& run, const std::string& title,
                                                            const std::string& prompt, bool& network_lost)
{
    CreationAttempts attempts;
    for (;;) {
        Result<std::string, CreationFailure> task_id = run.client.create_song(title, prompt, attempts);
        if (task_id || (!task_id.error().may_be_outage && !task_id.error().answer_lost)) {
            return task_id;
        }
        const OutageWaited outage = wait_out_outage(run.client, run.stop, run.network_wait);
        if (outage.end == OutageEnd::too_long) {
            network_lost = true;
        }
        if (task_id.error().answer_lost || outage.end == OutageEnd::stopped || outage.end == OutageEnd::too_long) {
            return task_id;
        }
        if (outage.end == OutageEnd::not_away) {
            ++attempts.used;
            if (!attempts.left() || run.stop.wait_for(run.timings.retry_pause)) {
                return task_id;
            }
        }
    }
}

// Sets `ended` when the service refused the key or has no credits left, the journal
// cannot note another song or the service stayed away too long: no further song may be
// sent. `known_ids` holds the task ids this run was given so far.
std::vector<Song> submit_batch(Generator& run, int amount, std::optional<RunEnd>& ended,
                               std::set<std::string>& known_ids, int& answers_lost, bool& network_lost)
{
    std::vector<Song> accepted;
    for (int song = 0; song < amount; ++song) {
        if (run.stop.is_set()) {
            break;
        }
        std::string title = create_title();
        std::string prompt = create_prompt();
        const std::optional<std::string> note = note_creation(run, title);
        if (!note) {
            ended = RunEnd::journal_unwritable;
            break;
        }
        Result<std::string, CreationFailure> task_id =
            create_through_outages(run.tools(), title, prompt, network_lost);
        if (!task_id && task_id.error().answer_lost) {
            ++answers_lost;
        }
        // Lost answers were said and counted here: a recovery says nothing more of them.
        const bool settled_by_task = task_id && !known_ids.contains(*task_id);
        if (!note->empty() && !settled_by_task) {
            (void)run.journal->add_creation_settled(*note);
        }
        if (network_lost) {
            ended = RunEnd::network_lost;
            break;
        }
        if (const auto account = task_id ? std::nullopt : account_end(task_id.error().account, run.client.model)) {
            if (!account->line.empty()) {
                write_line(run.log, account->line);
            }
            ended = account->end;
            break;
        }
        if (task_id && !known_ids.insert(*task_id).second) {
            // Waiting for it twice would count one song as two.
            write_line(run.log, "El servicio devolvió otra vez la tarea " + clean_for_log(*task_id) + " para " +
                                    title + "; se cuenta una sola vez.");
        } else if (task_id) {
            // On the disk before the song is announced: from here on it can be recovered.
            if (run.journal != nullptr) {
                (void)run.journal->add_submitted(*task_id, title, run.output, *note);
            }
            write_line(run.log, "Enviada: " + title);
            accepted.push_back({std::move(*task_id), std::move(title), std::move(prompt), run.output});
        }
        // Keeps submissions paced for the service.
        if (run.stop.wait_for(run.timings.submit_pause)) {
            break;
        }
    }
    return accepted;
}

// After a batch with songs still to come: the time they will take at the pace so far.
void tell_time_left(const Generator& run, const RunObserver::TimeLeft& told,
                    std::chrono::steady_clock::time_point started, int songs_handled)
{
    const auto left = time_left(std::chrono::steady_clock::now() - started, songs_handled, run.total - songs_handled);
    if (!left) {
        return;
    }
    write_line(run.log, time_left_line(*left));
    if (told) {
        told(*left);
    }
}

// Rows a spreadsheet or player kept from the folder's lists last time go in now if they can.
void add_waiting_list_rows(const Generator& run)
{
    add_waiting_catalogue_rows(run.output, run.log);
    add_waiting_playlist_entries(run.output, run.log);
}

}  // namespace

Generator::Generator(SunoClient client, std::filesystem::path output, int total, int batch_size,
                     LogSink log, ProgressSink progress, const StopFlag& stop, Timings timings,
                     Journal* journal)
    : client(std::move(client).stopped_by(stop)),
      output(std::move(output)),
      total(total),
      batch_size(batch_size),
      log(std::move(log)),
      progress(std::move(progress)),
      stop(stop),
      timings(timings),
      journal(journal)
{
}

Generator::Generator(SunoClient client, std::filesystem::path output, int total, int batch_size,
                     const RunObserver& observer, const StopFlag& stop, Timings timings, Journal* journal,
                     ConversionChoice conversions)
    : Generator(std::move(client), std::move(output), total, batch_size, observer.log, observer.progress, stop,
                timings, journal)
{
    network_wait_ = observer.network_wait;
    time_left_ = observer.time_left;
    conversions_ = conversions;
}

RunTools Generator::tools()
{
    return {client, journal, log, stop, timings, network_wait_};
}

std::optional<StatusRecord> Generator::wait_for_song(const std::string& task_id)
{
    if (network_lost_) {
        return std::nullopt;
    }
    TaskOutcome outcome = poll_task(tools(), task_id, {timings.deadline, false, std::nullopt, between_queries_});
    network_lost_ = outcome.end == TaskEnd::network_lost;
    proxy_refused_ = outcome.proxy_refused;
    if (outcome.end == TaskEnd::failed && journal != nullptr) {
        (void)journal->add_done(task_id);
    }
    if (outcome.end != TaskEnd::succeeded) {
        return std::nullopt;
    }
    return std::move(outcome.record);
}

RunSummary Generator::run()
{
    const auto started = std::chrono::steady_clock::now();
    RunSummary summary{.requested = total};
    report_progress(progress, summary.songs_done, total);
    const bool unanswered = log_credits(*this);
    add_waiting_list_rows(*this);

    // A song counts once, with its first saved version.
    const auto count = [this, &summary](const std::string& title, const SaveResult& saved, bool counted_before) {
        summary.files += saved.saved_now();
        if (saved.saved_now() == 0) {
            return;
        }
        // Said once, with the song's first saved version: the closing line counts it once.
        if (!counted_before) {
            ++summary.songs_done;
            report_progress(progress, summary.songs_done, total);
            write_line(log, song_completed_line(title, saved.saved_now()));
        }
    };

    std::set<std::string> known_ids;
    std::optional<RunEnd> ended;  // no further song may be sent
    RetryPass retries;
    // A first creation sent into a service that says nothing would be lost, maybe paid:
    // the outage is waited out first.
    if (unanswered && !stop.is_set()) {
        if (wait_out_outage(client, stop, network_wait_, true).end == OutageEnd::too_long) {
            network_lost_ = true;
            ended = RunEnd::network_lost;
        }
    }
    // Asked for as each version is saved, collected between songs, awaited at the end.
    Conversions converting(tools(), conversions_);
    // Collected while the next songs are awaited.
    if (conversions_.any()) {
        between_queries_ = [&converting] { converting.collect(); };
    }
    for (int start = 0; start < total; start += batch_size) {
        if (stop.is_set() || ended) {
            break;
        }
        const int amount = std::min(batch_size, total - start);
        const std::string batch = std::to_string(start / batch_size + 1);
        write_line(log, "Lote " + batch + ": enviando " + std::to_string(amount) + " canciones.");
        const std::vector<Song> accepted =
            submit_batch(*this, amount, ended, known_ids, summary.answers_lost, network_lost_);
        write_line(log, "Lote " + batch + ": esperando y descargando " + std::to_string(accepted.size()) +
                            " resultados.");

        for (const Song& song : accepted) {
            if (stop.is_set()) {
                break;
            }
            converting.collect();
            const std::optional<StatusRecord> record = wait_for_song(song.task_id);
            converting.collect();
            if (network_lost_) {
                ended = proxy_refused_ ? RunEnd::proxy_refused : RunEnd::network_lost;
                break;
            }
            if (!record) {
                continue;
            }
            SongToSave to_save{song, {}};
            if (conversions_.any()) {
                to_save.on_saved = [&converting](const SavedVersion& version) { converting.ask(version); };
                // Also when the retry pass saves the song's last version.
                to_save.on_complete = [&converting](const std::string& task_id) { converting.song_complete(task_id); };
            }
            const SaveResult saved = save_song(tools(), to_save, *record);
            summary.versions_left += saved.left;
            count(song.title, saved, false);
            retries.note(to_save, *record, saved);
        }
        if (start + amount < total) {
            // Users know this line word for word, so it names 20 whatever the batch size.
            write_line(log, "Lote terminado. Preparando el siguiente paquete de 20.");
            if (!stop.is_set() && !ended) {
                tell_time_left(*this, time_left_, started, start + amount);
            }
        }
    }
    // After hours without the service its files would only fail again; the journal keeps them.
    if (ended != RunEnd::network_lost && ended != RunEnd::proxy_refused) {
        retries.run(tools(),
                    [&](const std::string& title, const SaveResult& saved, bool counted_before) {
                        summary.versions_left -= saved.saved_now();
                        count(title, saved, counted_before);
                    });
    }

    // Without the service they would only wait as long again; the journal keeps them.
    if (ended != RunEnd::network_lost && ended != RunEnd::proxy_refused) {
        converting.finish();
    }

    between_queries_ = {};  // `converting` ends with this call

    // After a stop the user waits for the end; the credits are not worth a query then.
    if (!stop.is_set()) {
        log_credits(*this);
    }
    add_waiting_list_rows(*this);
    if (summary.versions_left > 0) {
        write_line(log, std::to_string(summary.versions_left) + " versión(es) no se pudieron guardar" +
                            (journal != nullptr ? "; quedan pendientes para la próxima recuperación." : "."));
    }
    if (summary.answers_lost > 0) {
        write_line(log, std::to_string(summary.answers_lost) +
                            " canción(es) se enviaron y su respuesta se perdió: pueden estar creadas y cobradas, "
                            "pero no se guardaron.");
    }
    report_progress(progress, summary.songs_done, total);
    // A stop seen at the very end still ends the run as stopped, as its last line says.
    summary.end = stop.is_set() ? RunEnd::stopped : ended.value_or(RunEnd::finished);
    write_line(log, summary.end == RunEnd::stopped
                        ? std::string("Proceso detenido.")
                        : "Proceso finalizado: " + std::to_string(summary.songs_done) + " canciones y " +
                              std::to_string(summary.files) + " archivos descargados.");
    return summary;
}

}  // namespace morvesk
