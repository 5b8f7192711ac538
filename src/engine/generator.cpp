/*
 * Runs bulk generation batch by batch on the calling thread: a batch is submitted first, then its
 * accepted tasks are polled and downloaded one after another in submission order. Songs that fail,
 * time out or save no file are passed over and the run goes on. The stop flag is looked at between
 * batches, songs and polls, but not between the versions of one song.
 */
#include "engine/generator.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/composer.h"
#include "engine/log_text.h"
#include "engine/output_naming.h"
#include "engine/path_text.h"
#include "engine/system_error_text.h"

namespace morvesk {
namespace {

// A task the service accepted; the title is kept because the file names are built from it later.
struct Submission {
    std::string title;
    std::string task_id;
};

// The comparison is exact and case-sensitive. Plain FAILED has to be in the list because the
// suffix test wants the underscore. Any other status except SUCCESS leaves wait_for_song polling.
bool is_terminal_failure(const std::string& status)
{
    static constexpr std::string_view TERMINAL[] = {"ERROR", "FAILED", "BLOCKED", "CONTENT_FILTER",
                                                    "SENSITIVE_WORD_ERROR"};
    // The service also reports failures as GENERATE_AUDIO_FAILED, CREATE_TASK_FAILED …
    return std::find(std::begin(TERMINAL), std::end(TERMINAL), status) != std::end(TERMINAL) ||
           status.ends_with("_FAILED");
}

// Returns only the accepted songs, so the result may be shorter than amount, or empty.
std::vector<Submission> submit_batch(Generator& run, int amount)
{
    std::vector<Submission> accepted;
    for (int song = 0; song < amount; ++song) {
        if (run.stop.is_set()) {
            break;
        }
        std::string title = create_title();
        const std::string prompt = create_prompt();
        if (std::optional<std::string> task_id = run.client.create_song(title, prompt)) {
            // Logged before the next line moves the title away.
            write_line(run.log, "Enviada: " + title);
            accepted.push_back({std::move(title), std::move(*task_id)});
        }
        // Keeps submissions paced for the service; a stop does not cut the pause short.
        std::this_thread::sleep_for(run.timings.submit_pause);
    }
    return accepted;
}

// Returns the number of versions saved.
int save_versions(Generator& run, const std::string& title, const nlohmann::json& record)
{
    const std::vector<std::string> urls = SunoClient::audio_urls(record);
    int saved = 0;
    // A version that fails does not keep the others from being tried.
    for (std::size_t index = 0; index < urls.size(); ++index) {
        // Versions count from 1: with two URLs, index 0 goes to folder Version_1 under a name
        // ending in _1.mp3.
        const std::size_t version = index + 1;
        const std::string file_name = version_file_name(title, version, urls.size());
        const std::filesystem::path folder = version_folder(run.output, version);
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            write_line(run.log, "No se pudo guardar " + file_name + ": " + system_error_text(error));
            continue;
        }
        if (const auto saved_as = run.client.download(urls[index], folder / path_from_utf8(file_name))) {
            ++saved;
            write_line(run.log, "Guardada: " + file_name_text(*saved_as));
        }
    }
    return saved;
}

}  // namespace

Generator::Generator(SunoClient client, std::filesystem::path output, int total, int batch_size,
                     LogSink log, ProgressSink progress, const StopFlag& stop, Timings timings)
    : client(std::move(client)),
      output(std::move(output)),
      total(total),
      batch_size(batch_size),
      log(std::move(log)),
      progress(std::move(progress)),
      stop(stop),
      timings(timings)
{
}

// Polls until SUCCESS gives the record. Nothing is returned on a terminal status, at the deadline
// or on a stop, and only the first of these is logged here.
std::optional<nlohmann::json> Generator::wait_for_song(const std::string& task_id)
{
    // The steady clock keeps the limit unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + timings.deadline;
    while (!stop.is_set() && std::chrono::steady_clock::now() < deadline) {
        std::optional<nlohmann::json> record = client.status(task_id);
        // No record, or an empty one, counts as not ready yet, so polling goes on.
        if (record && !record->empty()) {
            const std::string status = SunoClient::status_name(*record);
            if (status == "SUCCESS") {
                return record;
            }
            if (is_terminal_failure(status)) {
                write_line(log, "Tarea " + clean_for_log(task_id) + " terminó con estado " +
                                    clean_for_log(status) + ".");
                return std::nullopt;
            }
        }
        stop.wait_for(timings.poll_interval);
    }
    return std::nullopt;
}

void Generator::run()
{
    int songs_done = 0;
    int files_downloaded = 0;
    report_progress(progress, songs_done, total);

    // batch_size must be above zero, being both the step and a divisor. With total 50 and
    // batch_size 20, start is 0, 20, 40 and amount is 20, 20, 10, logged as batches 1 to 3.
    for (int start = 0; start < total; start += batch_size) {
        if (stop.is_set()) {
            break;
        }
        const int amount = std::min(batch_size, total - start);
        const std::string batch = std::to_string(start / batch_size + 1);
        write_line(log, "Lote " + batch + ": enviando " + std::to_string(amount) + " canciones.");
        const std::vector<Submission> accepted = submit_batch(*this, amount);
        write_line(log, "Lote " + batch + ": esperando y descargando " + std::to_string(accepted.size()) +
                            " resultados.");

        for (const Submission& song : accepted) {
            if (stop.is_set()) {
                break;
            }
            const std::optional<nlohmann::json> record = wait_for_song(song.task_id);
            if (!record) {
                continue;
            }
            const int versions = save_versions(*this, song.title, *record);
            files_downloaded += versions;
            // One saved version is enough for a song to count as completed; with none, progress
            // stays where it was.
            if (versions > 0) {
                ++songs_done;
                report_progress(progress, songs_done, total);
                write_line(log, "Canción completada: " + song.title + " (" + std::to_string(versions) +
                                    " versión(es) guardada(s)).");
            }
        }
        if (start + amount < total) {
            // Fixed wording: it names 20 whatever the batch size.
            write_line(log, "Lote terminado. Preparando el siguiente paquete de 20.");
        }
    }

    report_progress(progress, songs_done, total);
    write_line(log, stop.is_set() ? std::string("Proceso detenido.")
                                  : "Proceso finalizado: " + std::to_string(songs_done) + " canciones y " +
                                        std::to_string(files_downloaded) + " archivos descargados.");
}

}  // namespace morvesk
