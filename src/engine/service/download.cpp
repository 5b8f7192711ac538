/*
 * Streams an audio answer into a part file and gives the file its final name in a separate step.
 * receive_audio passes http::perform a sink that checks the status and head, holds back the first
 * bytes until they prove to be audio, and only then opens and writes the file. When the sink stops
 * a transfer it leaves a flag or text behind, and the code after the transfer turns that into a
 * DownloadFailure. download_audio joins the steps: receive, let the caller's callback work on the
 * unnamed file, then publish.
 */
#include "engine/service/download.h"

#include <optional>

#include "engine/service/audio_answer.h"
#include "engine/storage/part_file.h"
#include "engine/storage/path_text.h"

namespace morvesk {
namespace {

constexpr long WHOLE_FILE = 200;
constexpr const char* NOT_AUDIO = "la respuesta no empieza como un archivo de audio";

// Logs the line itself, so callers just return its result; kind and status keep their defaults,
// since the disk was at fault.
Failed<DownloadFailure> disk_failure(const LogSink& log, const std::string& file_name, const std::string& error)
{
    write_line(log, "No se pudo guardar " + file_name + ": " + error);
    return fail(DownloadFailure{true});
}

// Writes no line: a caller whose failure needs one logs it first.
Failed<DownloadFailure> service_failure(http::FailureKind kind, long status = 0)
{
    return fail(DownloadFailure{false, kind, status});
}

}  // namespace

ReceivedAudio::ReceivedAudio(std::unique_ptr<PartFile> file, std::string wanted_name)
    : file_(std::move(file)), wanted_name_(std::move(wanted_name))
{
}

Result<std::filesystem::path, DownloadFailure> ReceivedAudio::publish(const LogSink& log)
{
    if (const Status published = file_->publish(); !published) {
        return disk_failure(log, wanted_name_, published.error());
    }
    // Read after publishing, because the name given may be a numbered one instead of the name
    // asked for.
    return file_->destination();
}

Result<ReceivedAudio, DownloadFailure> receive_audio(const std::string& url, const std::filesystem::path& destination,
                                                     const Timings& timings, const LogSink& log,
                                                     http::ConnectionCache* connections)
{
    const std::string file_name = file_name_text(destination);
    // A song's timed lyrics (.lrc), its WAV and its stems go beside its MP3 under the same stem,
    // so a stem any of them holds is taken.
    auto part = std::make_unique<PartFile>(
        destination, PartFile::Naming{.beside = destination.extension() == ".mp3"
                                                    ? std::vector<std::string>{".lrc", ".wav", " (voz).mp3",
                                                                               " (instrumental).mp3"}
                                                    : std::vector<std::string>{}});
    PartFile& file = *part;
    bool refused = false;
    bool save_failed = false;
    std::string save_error;
    // Reduces a Status to a bool for the conditions below and keeps its error text, which would
    // otherwise be lost by the time the transfer has ended.
    const auto saved = [&save_error](const Status& status) {
        if (!status) {
            save_error = status.error();
        }
        return status.ok();
    };
    std::optional<std::string> not_audio;
    std::string first_bytes;  // held until they show whether the body is audio
    bool audio = false;

    http::Request request;
    request.url = url;  // audio hosts get none of the program's headers, the key least of all
    request.timeout = timings.download_timeout;
    request.deadline = timings.download_deadline;
    request.max_body_bytes = timings.download_max_bytes;
    request.connections = connections;
    // Returning false makes libcurl abort, so the outcome is then a failure too; the variables
    // above tell the sink's own reasons apart from a network fault.
    const http::Outcome outcome = http::perform(request, [&](std::string_view chunk, const http::Head& head) {
        // Only a 200 carries the whole file: 206 is a piece, 204 and 304 carry none.
        if (head.status != WHOLE_FILE) {
            refused = true;
            return false;
        }
        if (const Status may_be_audio = may_hold_audio(head); !may_be_audio) {
            not_audio = may_be_audio.error();
            return false;
        }
        // If audio_start finds a first chunk of 2 bytes too short, nothing is written yet; when
        // 4000 more arrive and settle it, chunk is pointed at all 4002, so the start of the file
        // is not lost. The view stays valid because first_bytes is not appended to again once
        // audio is true.
        if (!audio) {
            first_bytes.append(chunk);
            switch (audio_start(first_bytes)) {
            case AudioStart::too_short:
                return true;
            case AudioStart::not_audio:
                not_audio = NOT_AUDIO;
                return false;
            case AudioStart::audio:
                audio = true;
                chunk = first_bytes;
                break;
            }
        }
        // The file is opened by the first bytes known to be audio, so a refused or non-audio
        // answer never gets this far. A failed open skips the write.
        save_failed = (!file.is_open() && !saved(file.open())) || !saved(file.write(chunk));
        return !save_failed;
    });
    const long status = outcome ? outcome->status : outcome.error().status;
    const bool whole_file = outcome && status == WHOLE_FILE;
    if (!not_audio && whole_file && !audio) {
        // The body ended before it showed itself as audio; an empty one reaches no sink.
        if (const Status may_be_audio = may_hold_audio(*outcome); !may_be_audio) {
            not_audio = may_be_audio.error();
        } else {
            not_audio = first_bytes.empty() ? std::string("la respuesta llegó vacía") : std::string(NOT_AUDIO);
        }
    }

    // The sink's reasons are tested before the outcome's error, which after an abort would
    // describe only the interrupted transfer.
    if (save_failed) {
        return disk_failure(log, file_name, save_error);
    }
    // The second condition catches answers without a body, such as a 204 or an empty 404, for
    // which the sink never ran. A 404 returns refused with its status; a 206 is logged and
    // returned as malformed.
    if (refused || (outcome && !whole_file)) {
        // A refusal (4xx, 5xx) is the service's plain answer and gets no line here; a success
        // that is no whole file would pass for a saved song, so it is said.
        if (http::is_success(status)) {
            write_line(log, "Error descargando " + file_name + ": la respuesta HTTP " + std::to_string(status) +
                                " no trae el archivo completo");
            return service_failure(http::FailureKind::malformed);
        }
        return service_failure(http::FailureKind::refused, status);
    }
    if (not_audio) {
        write_line(log, "Error descargando " + file_name + ": " + *not_audio);
        return service_failure(http::FailureKind::malformed);
    }
    // The transfer itself broke off, by a timeout or a lost connection for example. Audio may
    // already be written, but part is destroyed on return and the incomplete file is never
    // published.
    if (!outcome) {
        write_line(log, "Error descargando " + file_name + ": " + outcome.error().text);
        return service_failure(outcome.error().kind);
    }
    if (!file.is_open() && !saved(file.open())) {
        return disk_failure(log, file_name, save_error);
    }
    return ReceivedAudio(std::move(part), file_name);
}

Result<std::filesystem::path, DownloadFailure> download_audio(const std::string& url,
                                                              const std::filesystem::path& destination,
                                                              const Timings& timings, const LogSink& log,
                                                              const BeforePublish& before_publish,
                                                              http::ConnectionCache* connections)
{
    Result<ReceivedAudio, DownloadFailure> received = receive_audio(url, destination, timings, log, connections);
    if (!received) {
        return fail(received.error());
    }
    // An empty std::function throws when called, so a caller with nothing to add may pass one. The
    // callback has to run before publish, while the file is still unnamed.
    if (before_publish) {
        before_publish(received->file());
    }
    return received->publish(log);
}

}  // namespace morvesk
