// Here the proxy comes from the environment alone, which libcurl reads itself, and
// OpenSSL needs no revocation flags. The certificate bundle may be moved with OpenSSL's
// own variable, as for the system's other programs; libcurl does not read it itself.
#include "engine/service/system_network.h"

#include <cstdlib>

#include <curl/curl.h>

#include "engine/service/curl_handle.h"
#include "engine/text/environment.h"

namespace morvesk::http {

long tls_options()
{
    return 0;
}

std::string certificate_bundle()
{
    // The bundle libcurl was built to read, if any. Its default folder (Debian's
    // /etc/ssl/certs) holds the same certificates, and naming it would make every new
    // connection read the whole bundle again.
    static const std::string built_in = [] {
        const CurlEasy easy(curl_easy_init());
        char* path = nullptr;
        if (!easy || curl_easy_getinfo(easy.get(), CURLINFO_CAINFO, &path) != CURLE_OK || path == nullptr) {
            return std::string();
        }
        return std::string(path);
    }();
    const std::optional<std::string> named = environment_variable("SSL_CERT_FILE");
    return named && !named->empty() ? *named : built_in;
}

std::optional<std::string> system_proxy(const std::string&, const StopSignal*)
{
    return std::nullopt;
}

}  // namespace morvesk::http
