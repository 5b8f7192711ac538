#include "engine/service/audio_answer.h"
#include "engine/service/http.h"
#include "engine/service/music_api.h"
#include "engine/storage/part_file.h"
#include "engine/storage/path_text.h"

namespace morvesk {

std::optional<std::filesystem::path> SunoClient::download(const std::string& url,
                                                          const std::filesystem::path& destination,
                                                          const BeforePublish& before_publish)
{
    const std::string file_name = file_name_text(destination);
    PartFile file(destination);
    bool refused = false;
    bool save_failed = false;
    std::optional<std::string> not_audio;

    http::Request request;
    request.url = url;  // audio hosts get none of the program's headers, the key least of all
    request.timeout = timings.download_timeout;
    request.deadline = timings.download_deadline;
    request.max_body_bytes = timings.download_max_bytes;
    const http::Outcome outcome = http::perform(request, [&](std::string_view chunk, const http::Head& head) {
        if (!http::is_success(head.status)) {
            refused = true;
            return false;
        }
        if ((not_audio = not_audio_reason(head))) {
            return false;
        }
        save_failed = (!file.is_open() && !file.open()) || !file.write(chunk);
        return !save_failed;
    });
    if (!not_audio && outcome.completed && http::is_success(outcome.head.status)) {
        not_audio = not_audio_reason(outcome.head);  // an empty body reaches no sink
    }

    if (save_failed) {
        write_line(log, "No se pudo guardar " + file_name + ": " + file.error());
        return std::nullopt;
    }
    if (refused || (outcome.completed && !http::is_success(outcome.head.status))) {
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
    // Closed first: a delayed write error must fail the song, not reach the tag writer.
    if ((!file.is_open() && !file.open()) || !file.close()) {
        write_line(log, "No se pudo guardar " + file_name + ": " + file.error());
        return std::nullopt;
    }
    if (before_publish) {
        before_publish(file);
    }
    if (!file.publish()) {
        write_line(log, "No se pudo guardar " + file_name + ": " + file.error());
        return std::nullopt;
    }
    return file.destination();
}

}  // namespace morvesk
