#pragma once

#include <optional>
#include <string>

#include "engine/service/stop_signal.h"

// What the platform adds to every exchange; one leaf per platform.
namespace morvesk::http {

// Flags for CURLOPT_SSL_OPTIONS.
long tls_options();

// The bundle of certificates to trust (CURLOPT_CAINFO), and no folder beside it, when this
// platform's TLS reads them from a file: libcurl keeps a bundle it read for the handle's
// next connections only when no folder is named. Empty: libcurl's own choice stands.
std::string certificate_bundle();

// The proxy the system's own settings give for the address, as libcurl takes it; nothing
// when they give none, and libcurl then follows https_proxy, http_proxy, all_proxy and
// NO_PROXY itself. The variable libcurl reads for the address's scheme, where set, wins
// over the system's settings. Such a proxy may ask for the user's Windows logon.
// A lookup that takes long (automatic detection) is waited for only briefly, and not once
// `stop` is set.
std::optional<std::string> system_proxy(const std::string& url, const StopSignal* stop = nullptr);

}  // namespace morvesk::http
