/*
 * Streams one audio file from a URL to disk through PartFile. The transfer callback writes chunks
 * only under a success status, and the final name is given once everything has arrived. A failure
 * at any step gives nothing.
 */
#include "engine/http.h"
#include "engine/music_api.h"
#include "engine/part_file.h"
#include "engine/path_text.h"

namespace morvesk {

std::optional<std::filesystem::path> SunoClient::download(const std::string& url,
                                                          const std::filesystem::path& destination)
{
    const std::string file_name = file_name_text(destination);
    PartFile file(destination);
    bool refused = false;
    bool save_failed = false;

    http::Request request;
    request.url = url;  // audio hosts get none of the program's headers, the key least of all
    request.timeout = timings.download_timeout;
    const http::Outcome outcome = http::perform(request, [&](std::string_view chunk, long status) {
        if (!http::is_success(status)) {
            refused = true;
            return false;
        }
        // The file is opened at the first good chunk, so a refused answer creates none.
        save_failed = (!file.is_open() && !file.open()) || !file.write(chunk);
        return !save_failed;
    });

    // Checked first: a failed save also aborts the transfer, which would otherwise be logged as a
    // download error.
    if (save_failed) {
        write_line(log, "No se pudo guardar " + file_name + ": " + file.error());
        return std::nullopt;
    }
    if (refused || (outcome.completed && !http::is_success(outcome.status))) {
        return std::nullopt;
    }
    if (!outcome.completed) {
        write_line(log, "Error descargando " + file_name + ": " + outcome.error);
        return std::nullopt;
    }
    // A success with an empty body never reaches the callback, so the file is opened here.
    if ((!file.is_open() && !file.open()) || !file.publish()) {
        write_line(log, "No se pudo guardar " + file_name + ": " + file.error());
        return std::nullopt;
    }
    return file.destination();
}

}  // namespace morvesk
