#include <optional>
#include <string>

#include <gtest/gtest.h>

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

TEST(ProxyRules, TargetOfAnAddress)
{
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

}  // namespace
}  // namespace morvesk::http
