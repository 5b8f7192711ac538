#pragma once

#include <optional>
#include <string>

// What the platform adds to every exchange; one leaf per platform.
namespace morvesk::http {

// Flags for CURLOPT_SSL_OPTIONS.
long tls_options();

// The proxy the system's own settings give for the address, as libcurl takes it; nothing
// when they give none, and libcurl then follows HTTPS_PROXY, HTTP_PROXY and NO_PROXY
// itself. Those variables, where set, win over the system's settings.
std::optional<std::string> system_proxy(const std::string& url);

}  // namespace morvesk::http
