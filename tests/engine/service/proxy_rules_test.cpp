#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/service/loopback_host.h"
#include "engine/service/proxy_rules.h"

namespace morvesk::http {
namespace {

TEST(ProxyRules, ProxyListNamesOnePerScheme)
{
    const struct {
        const char* list;
        const char* scheme;
        std::optional<std::string> proxy;
    } cases[] = {
        {"proxy.corp:8080", "https", "proxy.corp:8080"},
        {"http=a:80;https=b:443", "https", "b:443"},
        {"http=a:80;https=b:443", "http", "a:80"},
        {"HTTPS=b:443 http=a:80", "https", "b:443"},
        {"ftp=f:21", "https", std::nullopt},
        {"http=a:80;fallback:3128", "https", "fallback:3128"},
        {"", "https", std::nullopt},
        {"socks=s:1080", "https", "socks4://s:1080"},
        {"http=a:80;socks=s:1080", "http", "a:80"},
        {"http=a:80;socks=s:1080", "https", "socks4://s:1080"},
        {"socks=s:1080;fallback:3128", "https", "fallback:3128"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(proxy_for_scheme(c.list, c.scheme), c.proxy) << c.list << " / " << c.scheme;
}

TEST(ProxyRules, BypassListAndLoopback)
{
    const struct {
        const char* bypass;
        const char* host;
        bool bypassed;
    } cases[] = {
        {"", "api.sunoapi.org", false},
        {"", "127.0.0.1", true},
        {"", "localhost", true},
        {"", "[::1]", true},
        {"<local>", "intranet", true},
        {"<local>", "api.sunoapi.org", false},
        {"*.sunoapi.org", "api.sunoapi.org", true},
        {"*.SunoAPI.org", "cdn.sunoapi.org", true},
        {"10.*;*.corp", "10.1.2.3", true},
        {"10.*;*.corp", "files.corp", true},
        {"10.*;*.corp", "110.1.2.3", false},
        {"sunoapi.org", "api.sunoapi.org", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bypasses_proxy(c.bypass, c.host), c.bypassed) << c.bypass << " / " << c.host;
}

TEST(ProxyRules, LoopbackHostsAndProxyNames)
{
    const struct {
        const char* host;
        bool loopback;
    } hosts[] = {
        {"localhost", true}, {"127.0.0.1", true}, {"127.1.2.3", true}, {"::1", true}, {"[::1]", true},
        {"127.example.com", false}, {"10.0.0.1", false}, {"music.test", false}, {"", false},
    };
    for (const auto& c : hosts) {
        EXPECT_EQ(is_loopback_host(c.host, LoopbackForms::short_too), c.loopback) << c.host;
    }
    // What a line may name: the host, never the user and password the variable holds.
    const struct {
        const char* proxy;
        const char* host;
    } proxies[] = {
        {"http://proxy.corp:3128", "proxy.corp"},
        {"proxy.corp:3128", "proxy.corp"},
        {"http://ana:s3cr3t@proxy.corp:3128", "proxy.corp"},
        {"ana:s3cr3t@10.0.0.5:8080", "10.0.0.5"},
        {"socks5://[::1]:1080", "[::1]"},
    };
    for (const auto& c : proxies) {
        EXPECT_EQ(proxy_host(c.proxy), c.host) << c.proxy;
    }
}

TEST(ProxyRules, TargetOfAnAddress)
{
    // Scheme and host come back in lower case, without user, port or path. An IPv6 host keeps its
    // brackets, the form in which the bypass rows name it.
    const struct {
        const char* url;
        const char* scheme;
        const char* host;
    } cases[] = {
        {"https://api.sunoapi.org/api/v1/generate", "https", "api.sunoapi.org"},
        {"HTTP://CDN.Example.com:8080/a.mp3?x=1", "http", "cdn.example.com"},
        {"https://user:pw@host.example/", "https", "host.example"},
        {"http://[::1]:9000/", "http", "[::1]"},
        {"no scheme", "", ""},
    };
    for (const auto& c : cases) {
        const UrlTarget target = url_target(c.url);
        EXPECT_EQ(target.scheme, c.scheme) << c.url;
        EXPECT_EQ(target.host, c.host) << c.url;
    }
}

// libcurl reads http_proxy for http and https_proxy for https: a variable for the other
// scheme must not turn the system's proxy off.
TEST(ProxyRules, EnvironmentNamesAProxyOnlyThroughTheVariableForTheScheme)
{
    const struct {
        std::map<std::string, std::string> set;
        const char* scheme;
        bool named;
    } cases[] = {
        {{{"http_proxy", "p:80"}}, "https", false},
        {{{"http_proxy", "p:80"}}, "http", true},
        {{{"HTTP_PROXY", "p:80"}}, "http", false},  // libcurl ignores it (CGI's HTTP_PROXY header)
        {{{"https_proxy", "p:80"}}, "https", true},
        {{{"HTTPS_PROXY", "p:80"}}, "https", true},
        {{{"https_proxy", "p:80"}}, "http", false},
        {{{"all_proxy", "p:80"}}, "http", true},
        {{{"ALL_PROXY", "p:80"}}, "https", true},
        {{{"https_proxy", ""}}, "https", false},
        {{{"no_proxy", "*"}}, "https", false},
    };
    for (const auto& c : cases) {
        // Keeps an unset variable apart from one set to nothing; the row with an empty https_proxy
        // shows that neither names a proxy.
        const auto variable = [&](const std::string& name) -> std::optional<std::string> {
            const auto it = c.set.find(name);
            return it == c.set.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        // The message reads the first variable, so every row must set at least one.
        EXPECT_EQ(environment_names_proxy(c.scheme, variable), c.named)
            << c.set.begin()->first << " / " << c.scheme;
    }
}

TEST(ProxyRules, AnswersAreAskedAgainAfterAWhile)
{
    using namespace std::chrono_literals;
    RememberedProxies known(3min);
    const RememberedProxies::Clock::time_point start{};
    known.remember("https://api.example", std::string("proxy:8080"), start);
    known.remember("https://cdn.example", std::nullopt, start + 1min);

    // The outer optional says whether an answer is known, the inner one whether that answer is a
    // proxy.
    EXPECT_EQ(known.find("https://api.example", start + 2min), std::optional<std::optional<std::string>>("proxy:8080"));
    // Needs in_place: a bare nullopt would empty the outer optional and mean not known.
    EXPECT_EQ(known.find("https://cdn.example", start + 2min),
              std::optional<std::optional<std::string>>(std::in_place, std::nullopt));  // known: no proxy
    // Exactly three minutes old already counts as expired.
    EXPECT_EQ(known.find("https://api.example", start + 3min), std::nullopt);  // time to look again
    // The scheme is part of the key, so the answer for https does not serve http.
    EXPECT_EQ(known.find("http://api.example", start), std::nullopt);
}

}  // namespace
}  // namespace morvesk::http
