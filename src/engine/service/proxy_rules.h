#pragma once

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
// as libcurl takes it; nothing when the list names none for it.
std::optional<std::string> proxy_for_scheme(std::string_view list, std::string_view scheme);

// True when the bypass list ("<local>;*.corp.example;10.*") exempts the host. Loopback
// addresses never go through a proxy, as in the browsers.
bool bypasses_proxy(std::string_view bypass_list, std::string_view host);

}  // namespace morvesk::http
