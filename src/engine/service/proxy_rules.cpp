/*
 * Works out which proxy, if any, serves an address, from proxy lists, bypass lists and environment
 * variables. proxy_for_scheme and bypasses_proxy cut their lists with the same entries helper, and
 * proxy_host borrows the address parsing of url_target. These functions keep no state and reach
 * the environment only through the `variable` callback. RememberedProxies is the one stateful
 * part: a mutex guards its map, and the caller passes in the time, so the caller must use one
 * clock for storing and finding.
 */
#include "engine/service/proxy_rules.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "engine/service/loopback_host.h"
#include "engine/text/ascii_case.h"

namespace morvesk::http {
namespace {

// The result is a view into `text`. The casts matter: std::isspace is undefined for a negative
// char, which bytes outside ASCII can be.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Entries split at ';' and white space, as the settings dialog and netsh write them.
std::vector<std::string_view> entries(std::string_view list)
{
    // The views point into `list`, so its text must outlive them.
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // The loop runs one step past the end so that the last entry is closed without a trailing
    // separator; testing the size first keeps list[i] in range. "a; b" gives "a", an empty piece
    // that is dropped, then "b".
    for (std::size_t i = 0; i <= list.size(); ++i) {
        if (i == list.size() || list[i] == ';' || std::isspace(static_cast<unsigned char>(list[i]))) {
            if (const std::string_view entry = trimmed(list.substr(start, i - start)); !entry.empty())
                out.push_back(entry);
            start = i + 1;
        }
    }
    return out;
}

// '*' matches any run of characters; the rest matches itself, case ignored.
bool wildcard_match(std::string_view pattern, std::string_view text)
{
    // `star` is the last '*' met and `resume` the text position where its run currently ends.
    // Going back to the last star is enough; earlier ones never need another try.
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && ascii_lower(pattern[p]) == ascii_lower(text[t])) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last star takes in one more character and matching restarts after
            // it. With "*.corp" and "a.b.corp", the first '.' fits, 'c' fails against 'b', and the
            // star grows until it covers "a.b".
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

std::optional<std::string> environment_proxy(
    std::string_view scheme, const std::function<std::optional<std::string>(const std::string&)>& variable)
{
    const std::string own = ascii_lower(scheme) + "_proxy";
    std::vector<std::string> names{own};
    if (own != "http_proxy") {
        std::string capitals = own;
        std::transform(capitals.begin(), capitals.end(), capitals.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        names.push_back(capitals);
    }
    names.insert(names.end(), {"all_proxy", "ALL_PROXY"});
    for (const std::string& name : names) {
        // A variable set to an empty value counts as unset, and the next name is tried.
        if (std::optional<std::string> value = variable(name); value && !value->empty()) return value;
    }
    return std::nullopt;
}

std::string proxy_host(std::string_view proxy)
{
    // url_target finds no host without "://", so a bare "user:pw@proxy:3128" gets a scheme first
    // and then yields "proxy".
    const std::string address = proxy.find("://") == std::string_view::npos ? "http://" + std::string(proxy)
                                                                              : std::string(proxy);
    return url_target(address).host;
}

UrlTarget url_target(std::string_view url)
{
    const std::size_t colon = url.find("://");
    if (colon == std::string_view::npos) return {};
    UrlTarget target{ascii_lower(url.substr(0, colon)), {}};
    std::string_view rest = url.substr(colon + 3);
    // The path goes before the search for '@', or an '@' in a path or query would be taken for the
    // end of the credentials.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    if (rest.starts_with('[')) {
        // An IPv6 host keeps its brackets: "[::1]:8080" gives "[::1]". Without a closing bracket,
        // npos + 1 wraps to 0 and the host is empty.
        target.host = ascii_lower(rest.substr(0, rest.find(']') + 1));
    } else {
        target.host = ascii_lower(rest.substr(0, rest.find(':')));
    }
    return target;
}

std::optional<std::string> proxy_for_scheme(std::string_view list, std::string_view scheme)
{
    std::optional<std::string> any_scheme;
    std::optional<std::string> socks;
    for (const std::string_view entry : entries(list)) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            // Only remembered, not returned: an entry for the scheme itself may follow and
            // outranks it.
            if (!any_scheme) any_scheme = std::string(entry);
            continue;
        }
        const std::string name = ascii_lower(trimmed(entry.substr(0, equals)));
        const std::string_view proxy = trimmed(entry.substr(equals + 1));
        if (proxy.empty()) continue;
        if (name == ascii_lower(scheme)) return std::string(proxy);
        if (name == "socks" && !socks) socks = "socks4://" + std::string(proxy);
    }
    return any_scheme ? any_scheme : socks;
}

bool environment_names_proxy(std::string_view scheme,
                             const std::function<std::optional<std::string>(const std::string&)>& variable)
{
    return environment_proxy(scheme, variable).has_value();
}

std::optional<std::optional<std::string>> RememberedProxies::find(const std::string& key,
                                                                  Clock::time_point now) const
{
    const std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    // An answer exactly keep_for_ old has already expired. It stays in the map until remember
    // overwrites it.
    if (it == entries_.end() || now - it->second.when >= keep_for_) return std::nullopt;
    // The outer optional says whether an answer is known, the inner one whether it names a proxy;
    // a remembered "no proxy" must not look like a missing entry.
    return std::optional<std::optional<std::string>>(std::in_place, it->second.proxy);
}

void RememberedProxies::remember(const std::string& key, const std::optional<std::string>& proxy,
                                 Clock::time_point now)
{
    const std::lock_guard lock(mutex_);
    entries_[key] = Entry{proxy, now};
}

bool bypasses_proxy(std::string_view bypass_list, std::string_view host)
{
    // Tested before the list, so it holds even when the list is empty.
    if (is_loopback_host(host, LoopbackForms::short_too)) return true;
    for (const std::string_view entry : entries(bypass_list)) {
        if (ascii_lower(entry) == "<local>") {
            // "intranet" is local; a name with a dot is not, nor is an IPv6 address, which has
            // colons.
            if (host.find('.') == std::string_view::npos && host.find(':') == std::string_view::npos) return true;
        } else if (wildcard_match(entry, host)) {
            return true;
        }
    }
    return false;
}

}  // namespace morvesk::http
