#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// How Windows' proxy settings read, kept apart from the calls that fetch them so the rules
// hold on every platform.
namespace morvesk::http {

// The scheme ("http", "https") and host of an address; empty strings when it has none.
struct UrlTarget {
    std::string scheme;
    std::string host;
};
UrlTarget url_target(std::string_view url);

// The proxy a list such as "proxy:8080" or "http=a:80;https=b:443" names for the scheme,
// as libcurl takes it; nothing when the list names none for it. A "socks=" entry (Windows'
// SOCKS setting, version 4) serves a scheme the list names no proxy for.
std::optional<std::string> proxy_for_scheme(std::string_view list, std::string_view scheme);

// What asking one source of proxy settings gave. A configuration script that answers
// DIRECT means a direct connection; only a script that could not be found or run sends
// the question on to the next source.
struct ProxyAnswer {
    enum class Kind { failed, direct, proxy };
    Kind kind = Kind::failed;
    std::string proxy;  // Kind::proxy only, as libcurl takes it
};

// True when libcurl takes a proxy for an address of this scheme from the environment,
// reading the variables as libcurl does: "<scheme>_proxy" (also in capitals, except
// HTTP_PROXY, which libcurl ignores), then all_proxy / ALL_PROXY. `variable` gives a
// variable's value, nothing when unset.
bool environment_names_proxy(std::string_view scheme,
                             const std::function<std::optional<std::string>(const std::string&)>& variable);

// Proxy answers per scheme and host, each kept for a while: a lookup can take seconds, and
// a network may change during a long run (a VPN switched on).
class RememberedProxies {
public:
    using Clock = std::chrono::steady_clock;
    explicit RememberedProxies(Clock::duration keep_for) : keep_for_(keep_for) {}

    // The answer remembered for the key, unless it is older than keep_for.
    std::optional<std::optional<std::string>> find(const std::string& key, Clock::time_point now) const;
    void remember(const std::string& key, const std::optional<std::string>& proxy, Clock::time_point now);

private:
    struct Entry {
        std::optional<std::string> proxy;
        Clock::time_point when;
    };
    Clock::duration keep_for_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

// The proxy the environment gives for an address of this scheme, read as libcurl reads
// it (see environment_names_proxy); nothing when none is set.
std::optional<std::string> environment_proxy(
    std::string_view scheme, const std::function<std::optional<std::string>(const std::string&)>& variable);

// The host of a proxy as libcurl takes it ("user:pw@proxy:3128", "http://proxy"), without
// the credentials, for a line a user reads.
std::string proxy_host(std::string_view proxy);

// True when the bypass list ("<local>;*.corp.example;10.*") exempts the host. Loopback
// addresses never go through a proxy, as in the browsers.
bool bypasses_proxy(std::string_view bypass_list, std::string_view host);

}  // namespace morvesk::http
