// Here the proxy comes from the environment alone, which libcurl reads itself, and
// OpenSSL needs no revocation flags.
#include "engine/service/system_network.h"

namespace morvesk::http {

long tls_options()
{
    return 0;
}

std::optional<std::string> system_proxy(const std::string&)
{
    return std::nullopt;
}

}  // namespace morvesk::http
