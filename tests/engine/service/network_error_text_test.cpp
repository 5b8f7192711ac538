#include <string>

#include <gtest/gtest.h>

#include "engine/service/network_error_text.h"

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

}  // namespace
}  // namespace morvesk
