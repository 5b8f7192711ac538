// Behind an office proxy: the service and the downloads go through the proxy that
// HTTPS_PROXY / http_proxy name, except on this computer, and a tunnel through the proxy
// still checks the server's certificate.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/service/suno_client.h"
#include "engine/storage/path_text.h"
#include "engine_test_support.h"
#include "simulator/simulator.h"
#include "support/certificate.h"
#include "support/environment.h"
#include "support/loopback_proxy.h"
#include "support/temp_dir.h"

namespace morvesk {
namespace {

namespace fs = std::filesystem;

// The proxy variables as a test sets them, put back as they were when it ends.
class ProxyEnvironment {
public:
    ProxyEnvironment()
    {
        for (const char* name : NAMES) {
            const char* value = std::getenv(name);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            test::set_environment(name, std::nullopt);
        }
    }
    ~ProxyEnvironment()
    {
        for (std::size_t i = 0; i < std::size(NAMES); ++i) test::set_environment(NAMES[i], saved_[i]);
    }
    void set(const char* name, const std::string& value) { test::set_environment(name, value); }

private:
    static constexpr const char* NAMES[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                            "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    std::vector<std::optional<std::string>> saved_;
};

sim::Options service_options()
{
    sim::Options options;
    options.api_key = test::API_KEY;
    options.task_duration = std::chrono::milliseconds(0);
    return options;
}

std::size_t lines_naming(const std::vector<std::string>& lines, const std::string& text)
{
    std::size_t count = 0;
    for (const std::string& line : lines) count += line.find(text) != std::string::npos;
    return count;
}

// The loopback service under a name that is not loopback's own: only the proxy knows it.
std::string named(const std::string& url)
{
    const std::string loopback = "127.0.0.1";
    std::string out = url;
    out.replace(out.find(loopback), loopback.size(), "music.test");
    return out;
}

std::string as_localhost(const std::string& url)
{
    const std::string loopback = "127.0.0.1";
    std::string out = url;
    out.replace(out.find(loopback), loopback.size(), "localhost");
    return out;
}

// A named host goes through the proxy that a variable gives; a loopback host never does,
// whatever variable is set, so the key never crosses a proxy in clear.
TEST(Proxy, ServiceAndDownloadGoThroughTheProxyExceptToLoopback)
{
    const struct {
        const char* name;
        const char* variable;
        std::string (*address)(const std::string&);
        bool through_proxy;
    } cases[] = {
        {"named host, http_proxy", "http_proxy", named, true},
        {"named host, ALL_PROXY", "ALL_PROXY", named, true},
        {"127.0.0.1, http_proxy", "http_proxy", [](const std::string& url) { return url; }, false},
        {"127.0.0.1, ALL_PROXY", "ALL_PROXY", [](const std::string& url) { return url; }, false},
        {"127.0.0.1, all_proxy", "all_proxy", [](const std::string& url) { return url; }, false},
        {"localhost, http_proxy", "http_proxy", as_localhost, false},
        {"localhost, all_proxy", "all_proxy", as_localhost, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProxyEnvironment environment;
        test::LoopbackProxy proxy;
        environment.set(c.variable, proxy.url());
        sim::Simulator simulator(service_options());
        test::TempDir folder;
        test::Recorder recorder;
        const std::string service = c.address(simulator.base_url());
        SunoClient client(test::API_KEY, recorder.log_sink(), service, test::fast_timings());

        const auto task_id = client.create_song("Luna de Papel", "cumbia");
        const auto saved = client.download(c.address(simulator.add_blob(50'000)), folder.path() / "a.mp3");

        EXPECT_TRUE(task_id.ok()) << testing::PrintToString(recorder.lines);
        EXPECT_TRUE(saved.ok()) << testing::PrintToString(recorder.lines);
        const std::vector<std::string> lines = proxy.request_lines();
        EXPECT_EQ(lines_naming(lines, "POST " + service + "/api/v1/generate "), c.through_proxy ? 1u : 0u)
            << testing::PrintToString(lines);
        EXPECT_EQ(lines_naming(lines, "GET " + service + "/"), c.through_proxy ? 1u : 0u)
            << testing::PrintToString(lines);
        if (!c.through_proxy) {
            EXPECT_TRUE(lines.empty()) << testing::PrintToString(lines);
        }
        EXPECT_EQ(simulator.requests().size(), 2u);
    }
}

TEST(Proxy, TunnelStillRefusesAnUnknownCertificate)
{
    if (const std::string why = test::certificate_tests_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    test::TempDir folder;
    const test::CertificateFiles certificate = test::make_self_signed_certificate(folder.path());
    sim::Options options = service_options();
    options.cert_file = utf8_from_path(certificate.cert_file);
    options.key_file = utf8_from_path(certificate.key_file);
    sim::Simulator simulator(options);
    ASSERT_TRUE(simulator.base_url().starts_with("https://"));
    ProxyEnvironment environment;
    test::LoopbackProxy proxy;
    environment.set("HTTPS_PROXY", proxy.url());
    test::Recorder recorder;
    SunoClient client(test::API_KEY, recorder.log_sink(), named(simulator.base_url()), test::fast_timings());

    EXPECT_FALSE(client.create_song("Luna de Papel", "cumbia").ok());

    const std::string authority = named(simulator.base_url()).substr(std::string("https://").size());
    EXPECT_GE(lines_naming(proxy.request_lines(), "CONNECT " + authority + " "), 1u)
        << testing::PrintToString(proxy.request_lines());
    ASSERT_FALSE(recorder.lines.empty());
    for (const std::string& line : recorder.lines)
        EXPECT_TRUE(line.ends_with(": certificado del servidor rechazado")) << line;
    EXPECT_TRUE(simulator.requests().empty());
}

}  // namespace
}  // namespace morvesk
