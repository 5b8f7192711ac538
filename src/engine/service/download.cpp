#include "engine/service/audio_answer.h"
#include "engine/service/http.h"
#include "engine/service/music_api.h"
#include "engine/storage/part_file.h"
#include "engine/storage/path_text.h"

namespace morvesk {
namespace {

constexpr long WHOLE_FILE = 200;
constexpr const char* NOT_AUDIO = "la respuesta no empieza como un archivo de audio";

}  // namespace

std::optional<std::filesystem::path> SunoClient::download(const std::string& url,
                                                          const std::filesystem::path& destination,
                                                          const BeforePublish& before_publish)
{
    const std::string file_name = file_name_text(destination);
    disk_failed = false;
    PartFile file(destination);
    bool refused = false;
    bool save_failed = false;
    std::string save_error;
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
    const http::Outcome outcome = http::perform(request, [&](std::string_view chunk, const http::Head& head) {
        // Only a 200 carries the whole file: 206 is a piece, 204 and 304 carry none.
        if (head.status != WHOLE_FILE) {
            refused = true;
            return false;
        }
        if ((not_audio = not_audio_reason(head))) {
            return false;
        }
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
        save_failed = (!file.is_open() && !saved(file.open())) || !saved(file.write(chunk));
        return !save_failed;
    });
    const bool whole_file = outcome.completed && outcome.head.status == WHOLE_FILE;
    if (!not_audio && whole_file && !audio) {
        // The body ended before it showed itself as audio; an empty one reaches no sink.
        not_audio = not_audio_reason(outcome.head);
        if (!not_audio) {
            not_audio = first_bytes.empty() ? std::string("la respuesta llegó vacía") : std::string(NOT_AUDIO);
        }
    }

    if (save_failed) {
        disk_failed = true;
        write_line(log, "No se pudo guardar " + file_name + ": " + save_error);
        return std::nullopt;
    }
    if (refused || (outcome.completed && !whole_file)) {
        // Refusals (4xx, 5xx) go unlogged as ever; a success that is no whole file is said.
        if (http::is_success(outcome.head.status)) {
            write_line(log, "Error descargando " + file_name + ": la respuesta HTTP " +
                                std::to_string(outcome.head.status) + " no trae el archivo completo");
        }
        return std::nullopt;
    }
    if (not_audio) {
        write_line(log, "Error descargando " + file_name + ": " + *not_audio);
        return std::nullopt;
    }
    if (!outcome.completed) {
        write_line(log, "Error descargando " + file_name + ": " + outcome.error);
        return std::nullopt;
    }
    if (!file.is_open() && !saved(file.open())) {
        disk_failed = true;
        write_line(log, "No se pudo guardar " + file_name + ": " + save_error);
        return std::nullopt;
    }
    if (before_publish) {
        before_publish(file);
    }
    if (!saved(file.publish())) {
        disk_failed = true;
        write_line(log, "No se pudo guardar " + file_name + ": " + save_error);
        return std::nullopt;
    }
    return file.destination();
}

}  // namespace morvesk
