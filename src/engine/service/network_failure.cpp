/*
 * Translates libcurl's result codes into the http::Failure that callers act on and log.
 * network_failure joins two independent mappings of the same code: one to a Spanish text for
 * people, one to a kind for code. The remaining functions word limits that a bare curl code cannot
 * express, with the limit in the largest unit that divides it exactly.
 */
#include "engine/service/network_failure.h"

#include "engine/text/log_text.h"

namespace morvesk {
namespace {

// Nothing is rounded: 120000 gives "2 min", 90000 gives "90 s" and 1500 gives "1500 ms". The lower
// bounds keep 0 from matching the first test, so it reads "0 ms".
std::string duration_text(std::chrono::milliseconds duration)
{
    const long long ms = duration.count();
    if (ms >= 60'000 && ms % 60'000 == 0) {
        return std::to_string(ms / 60'000) + " min";
    }
    if (ms >= 1000 && ms % 1000 == 0) {
        return std::to_string(ms / 1000) + " s";
    }
    return std::to_string(ms) + " ms";
}

// Exact in the same way: 1572864 is not a whole number of MiB and gives "1536 KiB", while 1500
// gives "1500 bytes".
std::string size_text(std::uint64_t bytes)
{
    constexpr std::uint64_t KIB = 1024;
    constexpr std::uint64_t MIB = 1024 * KIB;
    if (bytes >= MIB && bytes % MIB == 0) {
        return std::to_string(bytes / MIB) + " MiB";
    }
    if (bytes >= KIB && bytes % KIB == 0) {
        return std::to_string(bytes / KIB) + " KiB";
    }
    return std::to_string(bytes) + " bytes";
}

}  // namespace

// curl_text is used only for codes without a wording of their own; the listed ones ignore it, so
// nothing from the server gets into their text.
std::string network_error_text(CURLcode code, std::string_view curl_text)
{
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
        return "dirección no admitida (solo http y https)";
    case CURLE_URL_MALFORMAT:
        return "dirección mal formada";
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "no se encontró el proxy";
    case CURLE_COULDNT_RESOLVE_HOST:
        return "no se encontró el servidor (¿hay conexión a Internet?)";
    case CURLE_COULDNT_CONNECT:
        return "no se pudo conectar con el servidor (conexión rechazada o servidor inaccesible)";
    case CURLE_PROXY:
        return "el proxy rechazó la conexión";
    case CURLE_OPERATION_TIMEDOUT:
        return "tiempo de espera agotado";
    case CURLE_TOO_MANY_REDIRECTS:
        return "demasiadas redirecciones";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return "se cortó la conexión con el servidor";
    case CURLE_PARTIAL_FILE:
        return "la conexión se cerró antes de recibir la respuesta completa";
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_FAIL_REWIND:  // a kept connection closed after the request, before any answer
        return "el servidor cerró la conexión sin responder";
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return "respuesta del servidor no válida";
    case CURLE_BAD_CONTENT_ENCODING:
        return "respuesta con una codificación no válida";
    case CURLE_FILESIZE_EXCEEDED:
        return "respuesta demasiado grande";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return "certificado del servidor rechazado";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
        return "fallo de la conexión segura (TLS)";
    case CURLE_OUT_OF_MEMORY:
        return "memoria insuficiente";
    default:
        // curl's text may name the host or bits of a header the server sent.
        return clean_for_log(curl_text.empty() ? std::string_view(curl_easy_strerror(code)) : curl_text);
    }
}

// status is the HTTP status of an answer that had begun, or 0. It matters only for a cut
// connection or a failed TLS set-up; the other codes map to the same kind whatever it is. A code
// added to the texts above falls to other here unless it is listed too.
http::FailureKind network_failure_kind(CURLcode code, long status)
{
    using http::FailureKind;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        // Includes the proxy's name not being found, since that also leaves no way to the server.
        return FailureKind::offline;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_SSL_CONNECT_ERROR:
        // Cut before any answer; after one began, the server was there.
        return status == 0 ? FailureKind::offline : FailureKind::other;
    case CURLE_OPERATION_TIMEDOUT:
        return FailureKind::timed_out;
    case CURLE_FILESIZE_EXCEEDED:
        return FailureKind::too_large;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_TOO_MANY_REDIRECTS:
        return FailureKind::malformed;
    default:
        // Rejected certificates end here, so they are not taken for being offline.
        return FailureKind::other;
    }
}

http::Failure network_failure(CURLcode code, std::string_view curl_text, long status)
{
    // The values follow the order of Failure's fields. sent is left at its default, false, so a
    // caller that knows the whole request left must set it afterwards.
    return {network_failure_kind(code, status), network_error_text(code, curl_text), status};
}

// For a wait without data, as opposed to deadline_text, which is about the total time even if data
// kept coming.
std::string idle_timeout_text(std::chrono::milliseconds limit)
{
    return "tiempo de espera agotado: sin datos durante " + duration_text(limit);
}

std::string deadline_text(std::chrono::milliseconds limit)
{
    return "tiempo máximo agotado: la transferencia duró más de " + duration_text(limit);
}

// Names the bound, which the general text for CURLE_FILESIZE_EXCEEDED does not: a limit of 1048576
// reads "más de 1 MiB".
std::string body_too_large_text(std::uint64_t limit)
{
    return "respuesta demasiado grande (más de " + size_text(limit) + ")";
}

}  // namespace morvesk
