/*
 * Fetches a song's cover picture over HTTP and hands back its bytes with a MIME type taken from
 * how they begin. fetch_cover builds one request whose address rule runs before each connection,
 * redirects included; there place_of turns the address into a scheme, host and port key. That key
 * is looked up in the caller's CoverMemory, and a fetch that times out adds the key of the last
 * address allowed, so later calls sharing the memory fail before connecting to that host. Failures
 * come back as Spanish text and are not logged here.
 */
#include "engine/service/cover.h"

#include <memory>
#include <string_view>

#include <curl/curl.h>

#include "engine/service/api_config.h"
#include "engine/service/http.h"
#include "engine/service/loopback_host.h"

namespace morvesk {
namespace {

// Compares the leading bytes with the JPEG and PNG signatures; an empty body, or one shorter than
// a signature, does not match it.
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

struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct Place {
    std::string scheme;  // lower case, as libcurl gives it
    std::string host;
    std::string key;  // scheme://host:port
};

std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned int flags)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) {
        return std::nullopt;
    }
    // libcurl allocated this text, so it is copied before curl_free gives it back.
    std::string copy(text);
    curl_free(text);
    return copy;
}

// Read as libcurl reads it, so that the host checked is the host connected to.
std::optional<Place> place_of(const std::string& address)
{
    const std::unique_ptr<CURLU, UrlCleanup> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    const auto scheme = url_part(url.get(), CURLUPART_SCHEME, 0);
    const auto host = url_part(url.get(), CURLUPART_HOST, 0);
    // The default-port flag supplies a port the address leaves out, so an https address without
    // one and the same host with :443 share one key.
    const auto port = url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) {
        return std::nullopt;
    }
    std::string lower_host;
    for (const char c : *host) {
        lower_host.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return Place{*scheme, lower_host, *scheme + "://" + lower_host + ":" + *port};
}

}  // namespace

Result<TagPicture> fetch_cover(const std::string& url, const Timings& timings, const StopSignal* stop,
                         CoverMemory& memory, http::ConnectionCache* connections)
{
    if (url.empty()) {
        return fail("el servicio no dio ninguna");
    }
    std::string last_host;  // the host of the last address let through
    http::Request request;
    request.url = url;  // no headers: the key never leaves for an image host
    request.timeout = timings.cover_deadline;
    request.deadline = timings.cover_deadline;
    request.max_body_bytes = timings.cover_max_bytes;
    request.stop = stop;
    request.connections = connections;
    request.address_rule = [&memory, &last_host](const std::string& address) -> Status {
        const std::optional<Place> place = place_of(address);
        if (!place) {
            return fail("la dirección no es válida");
        }
        if (place->scheme == "http" && !is_loopback_host(place->host, LoopbackForms::exact)) {
            return fail("usa http hacia otro equipo; solo se admite https");
        }
        if (memory.slow_hosts.contains(place->key)) {
            return fail("su servidor ya agotó el tiempo de espera en esta ejecución");
        }
        // Set only once the checks above have passed. After a redirect it holds the new host, so a
        // timeout there is charged to that host and not to the one that redirected.
        last_host = place->key;
        return {};
    };
    Result<http::Reply, http::Failure> answer = http::fetch(request);
    if (!answer) {
        if (answer.error().kind == http::FailureKind::timed_out && !last_host.empty()) {
            memory.slow_hosts.insert(last_host);
        }
        return fail(answer.error().text);
    }
    if (!http::is_success(answer->head.status)) {
        return fail("el servidor respondió " + std::to_string(answer->head.status));
    }
    const std::optional<std::string> type = image_type(answer->body);
    if (!type) {
        return fail("no es una imagen JPEG ni PNG");
    }
    return TagPicture{std::move(answer->body), *type};
}

}  // namespace morvesk
