#include <string>

#include <gtest/gtest.h>

#include "engine/service/network_failure.h"

namespace morvesk {
namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

// The failures that a loopback test cannot bring about; the rest are met for real in the
// client and download tests.
TEST(NetworkErrorText, CommonFailuresHaveSpanishTextsAndTheRestIsCleaned)
{
    const struct {
        CURLcode code;
        std::string curl_text;
        std::string expected;
    } cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, "Could not resolve host: api.example.com",
         "no se encontró el servidor (¿hay conexión a Internet?)"},
        {CURLE_PEER_FAILED_VERIFICATION, "SSL certificate problem: certificate has expired",
         "certificado del servidor rechazado"},
        {CURLE_SSL_CONNECT_ERROR, "OpenSSL SSL_connect: SSL_ERROR_SYSCALL", "fallo de la conexión segura (TLS)"},
        {CURLE_RECV_ERROR, "Recv failure: Connection reset by peer", "se cortó la conexión con el servidor"},
        {CURLE_OPERATION_TIMEDOUT, "Operation timed out after 120000 milliseconds", "tiempo de espera agotado"},
        {CURLE_FILESIZE_EXCEEDED, "Maximum file size exceeded", "respuesta demasiado grande"},
        // The rare rest keeps curl's words, which may carry what a server sent.
        {CURLE_RANGE_ERROR, "Range not delivered\r\n\x1b[2J", "Range not delivered" + R + R + R + "[2J"},
        {CURLE_RANGE_ERROR, "", "Requested range was not delivered by the server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.curl_text);
        EXPECT_EQ(network_error_text(c.code, c.curl_text), c.expected);
    }
}

// "offline" is what a run waits out, so only a missing way to the server is offline: a
// server that was reached and then failed, or a certificate refused, is not.
TEST(NetworkFailure, KindsTellNoNetworkFromAServerThatAnswered)
{
    using http::FailureKind;
    const struct {
        CURLcode code;
        long status;  // of an answer already begun, 0 for none
        FailureKind expected;
    } cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, 0, FailureKind::offline},
        {CURLE_COULDNT_RESOLVE_PROXY, 0, FailureKind::offline},
        {CURLE_COULDNT_CONNECT, 0, FailureKind::offline},
        {CURLE_SEND_ERROR, 0, FailureKind::offline},
        {CURLE_RECV_ERROR, 0, FailureKind::offline},
        {CURLE_SSL_CONNECT_ERROR, 0, FailureKind::offline},
        {CURLE_RECV_ERROR, 200, FailureKind::other},
        {CURLE_SEND_ERROR, 500, FailureKind::other},
        {CURLE_GOT_NOTHING, 0, FailureKind::other},
        {CURLE_PARTIAL_FILE, 200, FailureKind::other},
        {CURLE_PEER_FAILED_VERIFICATION, 0, FailureKind::other},
        {CURLE_PROXY, 0, FailureKind::other},
        {CURLE_URL_MALFORMAT, 0, FailureKind::other},
        {CURLE_UNSUPPORTED_PROTOCOL, 0, FailureKind::other},
        {CURLE_OPERATION_TIMEDOUT, 0, FailureKind::timed_out},
        {CURLE_OPERATION_TIMEDOUT, 200, FailureKind::timed_out},
        {CURLE_FILESIZE_EXCEEDED, 200, FailureKind::too_large},
        {CURLE_WEIRD_SERVER_REPLY, 0, FailureKind::malformed},
        {CURLE_BAD_CONTENT_ENCODING, 200, FailureKind::malformed},
        {CURLE_TOO_MANY_REDIRECTS, 302, FailureKind::malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(curl_easy_strerror(c.code) + (" after HTTP " + std::to_string(c.status)));
        const http::Failure failure = network_failure(c.code, {}, c.status);
        EXPECT_EQ(failure.kind, c.expected);
        EXPECT_EQ(failure.status, c.status);
        EXPECT_EQ(failure.text, network_error_text(c.code, {}));
    }
}

}  // namespace
}  // namespace morvesk
