// Windows: Schannel's revocation check made best-effort, and the proxy from the settings
// Windows keeps for the user (a fixed proxy with its exceptions, or a configuration
// script, found or named), as browsers on the machine use it.
#include "engine/service/system_network.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <windows.h>
#include <winhttp.h>

#include "engine/service/proxy_rules.h"
#include "engine/text/wide_text.h"

namespace morvesk::http {
namespace {

// Strings WinHTTP hands over, to be given back with GlobalFree.
struct GlobalText {
    LPWSTR text;
    explicit GlobalText(LPWSTR owned) : text(owned) {}
    GlobalText(const GlobalText&) = delete;
    GlobalText& operator=(const GlobalText&) = delete;
    ~GlobalText()
    {
        if (text) ::GlobalFree(text);
    }
    std::string utf8() const { return text ? utf8_from_wide(text) : std::string(); }
};

struct InternetHandle {
    HINTERNET handle;
    explicit InternetHandle(HINTERNET h) : handle(h) {}
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    ~InternetHandle()
    {
        if (handle) ::WinHttpCloseHandle(handle);
    }
};

bool environment_names_a_proxy()
{
    for (const char* name : {"https_proxy", "http_proxy", "all_proxy"}) {
        const char* value = std::getenv(name);  // Windows' names ignore case
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

// A configuration script, named or found on the network (WPAD).
std::optional<std::string> scripted_proxy(const std::string& url, const std::string& script_url, bool detect)
{
    // One session for the process: WinHTTP keeps what it found and fetched in it.
    static const InternetHandle session(::WinHttpOpen(L"Morvesk", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                                      WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session.handle) return std::nullopt;
    WINHTTP_AUTOPROXY_OPTIONS options{};
    const std::wstring script = wide_from_utf8(script_url);
    if (detect) {
        options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (!script.empty()) {
        options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = script.c_str();
    }
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    if (!::WinHttpGetProxyForUrl(session.handle, wide_from_utf8(url).c_str(), &options, &info))
        return std::nullopt;  // no script found or it failed: a direct connection
    GlobalText proxy{info.lpszProxy};
    GlobalText bypass{info.lpszProxyBypass};
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) return std::nullopt;
    return proxy_for_scheme(proxy.utf8(), url_target(url).scheme);
}

std::optional<std::string> fixed_proxy(const std::string& url, const std::string& list, const std::string& bypass)
{
    const UrlTarget target = url_target(url);
    if (list.empty() || bypasses_proxy(bypass, target.host)) return std::nullopt;
    return proxy_for_scheme(list, target.scheme);
}

std::optional<std::string> look_up(const std::string& url)
{
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user{};
    if (::WinHttpGetIEProxyConfigForCurrentUser(&user)) {
        GlobalText script{user.lpszAutoConfigUrl};
        GlobalText proxy{user.lpszProxy};
        GlobalText bypass{user.lpszProxyBypass};
        if (user.fAutoDetect || script.text) {
            if (auto found = scripted_proxy(url, script.utf8(), user.fAutoDetect != FALSE)) return found;
        }
        return fixed_proxy(url, proxy.utf8(), bypass.utf8());
    }
    // No user settings (a service account): the machine's, set with netsh winhttp.
    WINHTTP_PROXY_INFO machine{};
    if (!::WinHttpGetDefaultProxyConfiguration(&machine)) return std::nullopt;
    GlobalText proxy{machine.lpszProxy};
    GlobalText bypass{machine.lpszProxyBypass};
    if (machine.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) return std::nullopt;
    return fixed_proxy(url, proxy.utf8(), bypass.utf8());
}

}  // namespace

long tls_options()
{
    // Networks that block the revocation servers would otherwise fail every connection;
    // the certificate and the host name are still verified.
    return CURLSSLOPT_REVOKE_BEST_EFFORT;
}

std::optional<std::string> system_proxy(const std::string& url)
{
    if (environment_names_a_proxy()) return std::nullopt;
    const UrlTarget target = url_target(url);
    if (bypasses_proxy({}, target.host)) return std::nullopt;  // loopback: never a proxy, no lookup
    // A script lookup can take seconds: once per scheme and host for the process.
    static std::mutex mutex;
    static std::map<std::string, std::optional<std::string>> known;
    const std::string key = target.scheme + "://" + target.host;
    {
        const std::lock_guard lock(mutex);
        if (const auto it = known.find(key); it != known.end()) return it->second;
    }
    std::optional<std::string> proxy = look_up(url);
    const std::lock_guard lock(mutex);
    return known.emplace(key, std::move(proxy)).first->second;
}

}  // namespace morvesk::http
