#include "engine/service/cover.h"

#include <string_view>

#include "engine/service/http.h"

namespace morvesk {
namespace {

std::optional<std::string> image_type(std::string_view bytes)
{
    if (bytes.starts_with("\xFF\xD8\xFF")) {
        return "image/jpeg";
    }
    if (bytes.starts_with("\x89PNG\r\n\x1A\n")) {
        return "image/png";
    }
    return std::nullopt;
}

}  // namespace

CoverAttempt fetch_cover(const std::string& url, const Timings& timings)
{
    if (url.empty()) {
        return {{}, "el servicio no dio ninguna"};
    }
    http::Request request;
    request.url = url;  // no headers: the key never leaves for an image host
    request.timeout = timings.cover_deadline;
    request.deadline = timings.cover_deadline;
    request.max_body_bytes = timings.cover_max_bytes;
    http::Answer answer = http::fetch(request);
    if (!answer.outcome.completed) {
        return {{}, answer.outcome.error};
    }
    if (!http::is_success(answer.outcome.head.status)) {
        return {{}, "el servidor respondió " + std::to_string(answer.outcome.head.status)};
    }
    const std::optional<std::string> type = image_type(answer.body);
    if (!type) {
        return {{}, "no es una imagen JPEG ni PNG"};
    }
    return {TagPicture{std::move(answer.body), *type}, {}};
}

}  // namespace morvesk
