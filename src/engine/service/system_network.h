#pragma once

#include <optional>
#include <string>

// What the platform adds to every exchange; one leaf per platform.
namespace morvesk::http {

// Flags for CURLOPT_SSL_OPTIONS.
long tls_options();

// The proxy the system's own settings give for the address, as libcurl takes it; nothing
// when they give none, and libcurl then follows https_proxy, http_proxy, all_proxy and
// NO_PROXY itself. The variable libcurl reads for the address's scheme, where set, wins
// over the system's settings. Such a proxy may ask for the user's Windows logon.
std::optional<std::string> system_proxy(const std::string& url);

}  // namespace morvesk::http
