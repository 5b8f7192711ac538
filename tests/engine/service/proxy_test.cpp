// Behind an office proxy: the service and the downloads go through the proxy that
// HTTPS_PROXY / http_proxy name, except on this computer, and a tunnel through the proxy
// still checks the server's certificate.
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/run/generator.h"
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
    // Each variable is saved and then unset, so a proxy configured on the machine that runs the
    // tests cannot decide their outcome. A variable that was not set is kept as nullopt, which
    // stays distinct from one set to an empty string.
    ProxyEnvironment()
    {
        for (const char* name : NAMES) {
            const char* value = std::getenv(name);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            test::set_environment(name, std::nullopt);
        }
    }
    // The constructor filled saved_ in the order of NAMES, so the index alone pairs a name with
    // its old value.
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

// Counts the lines that contain the text anywhere. A line adds at most 1 however often the text
// occurs in it, so callers end the text with a space or slash where a longer address must not
// match.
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

// A proxy that asks for a user and password, to a plain request or to the tunnel's
// CONNECT: the run ends at once with one line naming the proxy, never its credentials.
TEST(Proxy, PasswordAskedEndsTheRunAtOnce)
{
    const struct {
        const char* name;
        const char* variable;
        const char* scheme;
        bool credentials;
    } cases[] = {
        {"plain request", "http_proxy", "http://", false},
        {"tunnel", "HTTPS_PROXY", "https://", false},
        {"credentials in the variable", "http_proxy", "http://", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProxyEnvironment environment;
        test::LoopbackProxy proxy(test::LoopbackProxy::Mode::ask_password);
        std::string proxy_url = proxy.url();
        if (c.credentials) proxy_url.replace(proxy_url.find("//") + 2, 0, "ana:s3cr3t-pw@");
        environment.set(c.variable, proxy_url);
        sim::Simulator simulator(service_options());
        const std::string port = simulator.base_url().substr(simulator.base_url().rfind(':'));
        test::TempDir folder;
        test::Recorder recorder;
        StopFlag stop;
        const Timings timings = test::fast_timings();
        Generator run(SunoClient(test::API_KEY, recorder.log_sink(), c.scheme + std::string("music.test") + port,
                                 timings),
                      folder.path(), 5, 5, recorder.log_sink(), recorder.progress_sink(), stop, timings);

        const RunSummary summary = run.run();

        EXPECT_EQ(summary.end, RunEnd::proxy_refused);
        EXPECT_EQ(summary.songs_done, 0);
        EXPECT_EQ(lines_naming(recorder.lines, "El proxy 127.0.0.1 pide usuario y contraseña (HTTP 407); "
                                               "configúralos en la variable de proxy o en el sistema."),
                  1u)
            << testing::PrintToString(recorder.lines);
        EXPECT_EQ(lines_naming(recorder.lines, "Enviada"), 0u);
        EXPECT_EQ(lines_naming(recorder.lines, "s3cr3t"), 0u);
        EXPECT_EQ(lines_naming(recorder.lines, "ana"), 0u);
        // The credits query, then one creation: no song after the refusal.
        EXPECT_EQ(lines_naming(proxy.request_lines(), "POST "), c.scheme == std::string("http://") ? 1u : 0u);
        EXPECT_LE(proxy.request_lines().size(), 3u) << testing::PrintToString(proxy.request_lines());
        EXPECT_TRUE(simulator.requests().empty());
    }
}

// A proxy that never answers the tunnel's CONNECT: nothing has reached the service, so a
// stop ends the creation at once instead of after the whole time-out. (A plain request
// sent whole to a proxy may have gone on: that one is read to its end.)
TEST(Proxy, StopEndsACreationWhileTheProxySaysNothing)
{
    {
        const std::string scheme = "https://";
        ProxyEnvironment environment;
        test::LoopbackProxy proxy(test::LoopbackProxy::Mode::hang);
        environment.set("HTTPS_PROXY", proxy.url());
        test::Recorder recorder;
        StopFlag stop;
        Timings timings = test::fast_timings();
        timings.create_timeout = Timings{}.create_timeout;
        SunoClient client(test::API_KEY, recorder.log_sink(), scheme + "music.test:9", timings, &stop);
        auto created = std::async(std::launch::async, [&client] { return client.create_song("Luna de Papel", "cumbia"); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));

        const auto asked = std::chrono::steady_clock::now();
        stop.set();
        ASSERT_EQ(created.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
        const auto result = created.get();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, http::FailureKind::stopped);
        EXPECT_FALSE(result.error().answer_lost);
        EXPECT_TRUE(recorder.lines.empty()) << testing::PrintToString(recorder.lines);
        EXPECT_EQ(proxy.request_lines().size(), 1u);
    }
}

}  // namespace
}  // namespace morvesk
