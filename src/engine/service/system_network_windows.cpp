// Windows: Schannel's revocation check made best-effort, and the proxy from the settings
// Windows keeps for the user (a configuration script, found or named; else a fixed proxy
// with its exceptions), as browsers on the machine use it.
#include "engine/service/system_network.h"

#include <chrono>
#include <cstdlib>
#include <utility>

#include <curl/curl.h>
#include <windows.h>
#include <winhttp.h>

#include "engine/service/proxy_lookups.h"
#include "engine/service/proxy_rules.h"
#include "engine/text/environment.h"
#include "engine/text/wide_text.h"

namespace morvesk::http {

// Schannel trusts the Windows store alone.
std::string certificate_bundle()
{
    return {};
}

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
    // Text that is not valid UTF-16 counts as not set.
    std::string utf8() const { return text ? utf8_from_wide(text).value_or(std::string()) : std::string(); }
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

// A configuration script, named or found on the network (WPAD).
ProxyAnswer scripted_proxy(const std::string& url, const std::string& script_url, bool detect)
{
    // One session for the process: WinHTTP keeps what it found and fetched in it. Never
    // closed: a lookup may still be running on its thread while the process ends.
    static const InternetHandle& session = *new InternetHandle(::WinHttpOpen(
        L"Morvesk", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    const std::optional<std::wstring> script = wide_from_utf8(script_url);
    const std::optional<std::wstring> address = wide_from_utf8(url);
    if (!session.handle || !script || !address) return {};
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (detect) {
        options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (!script->empty()) {
        options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = script->c_str();
    }
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    if (!::WinHttpGetProxyForUrl(session.handle, address->c_str(), &options, &info))
        return {};  // no script found, or it failed: the next source decides
    GlobalText proxy{info.lpszProxy};
    GlobalText bypass{info.lpszProxyBypass};
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) return {ProxyAnswer::Kind::direct, {}};
    if (auto named = proxy_for_scheme(proxy.utf8(), url_target(url).scheme))
        return {ProxyAnswer::Kind::proxy, std::move(*named)};
    return {ProxyAnswer::Kind::direct, {}};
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
            const ProxyAnswer found = scripted_proxy(url, script.utf8(), user.fAutoDetect != FALSE);
            if (found.kind == ProxyAnswer::Kind::proxy) return found.proxy;
            if (found.kind == ProxyAnswer::Kind::direct) return std::nullopt;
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

std::optional<std::string> system_proxy(const std::string& url, const StopSignal* stop)
{
    const UrlTarget target = url_target(url);
    if (environment_names_proxy(target.scheme, environment_variable)) return std::nullopt;
    if (bypasses_proxy({}, target.host)) return std::nullopt;  // loopback: never a proxy, no lookup
    // Asked again after a few minutes, so a network that changed during a run is seen; never
    // waited for longer than a small part of an exchange's time.
    static ProxyLookups known(std::chrono::minutes(3), std::chrono::seconds(2));
    return known.answer(target.scheme + "://" + target.host, [url] { return look_up(url); }, stop);
}

}  // namespace morvesk::http
