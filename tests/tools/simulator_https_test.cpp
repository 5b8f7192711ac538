/*
 * Runs the simulator over TLS with a certificate made for the test, and takes a client through
 * creation, record and a redirected download. The clients verify the server, so a request that
 * succeeds also shows that the certificate was accepted.
 */
#include "sim_client.h"
#include "engine/storage/path_text.h"
#include "simulator/simulator.h"
#include "support/certificate.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace morvesk::sim::test {
namespace {

using namespace std::chrono_literals;

// A self-signed certificate is its own issuer, so the file the server presents also serves as the
// CA file here.
httplib::Client verifying_client(const std::string& origin, const std::filesystem::path& ca) {
    httplib::Client client(origin);
    client.set_ca_cert_path(utf8_from_path(ca));
    client.enable_server_certificate_verification(true);
    client.set_read_timeout(20);
    return client;
}

TEST(SimulatorHttps, ServesEveryRouteOverVerifiedTls) {
    // Declared before the simulator, so the folder with the certificate and key outlives it.
    morvesk::test::TempDir folder;
    const auto certificate = morvesk::test::make_self_signed_certificate(folder.path());
    Options options;
    options.task_duration = 0ms;
    options.cert_file = utf8_from_path(certificate.cert_file);
    options.key_file = utf8_from_path(certificate.key_file);
    options.fault_rate = 1.0;
    // This fault touches the audio address and leaves the API answers alone, so creation and
    // record still succeed at a rate of 1.0.
    options.faults = {Fault::RedirectOtherHost};
    Simulator sim(options);
    ASSERT_TRUE(sim.base_url().starts_with("https://127.0.0.1:"));
    ASSERT_TRUE(sim.other_host_url().starts_with("https://127.0.0.2:"));

    auto api = verifying_client(sim.base_url(), certificate.cert_file);
    auto created = api.Post("/api/v1/generate", bearer("demo-key"), creation_body(), "application/json");
    ASSERT_TRUE(created) << httplib::to_string(created.error());
    ASSERT_EQ(created->status, 200);
    const std::string id = task_id_of(parse(created->body));
    auto status = api.Get("/api/v1/generate/record-info?taskId=" + id, bearer("demo-key"));
    ASSERT_TRUE(status);
    const auto urls = audio_urls(parse(status->body));
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_TRUE(urls[0].starts_with(sim.base_url()));

    // Both hosts prove themselves with the same certificate, also across the redirect.
    const auto [origin, path] = split_url(urls[0]);
    auto audio = verifying_client(origin, certificate.cert_file);
    // Off by default in httplib; without it the 302 itself would be the result.
    audio.set_follow_location(true);
    auto res = audio.Get(path);
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(sim.audio_bytes(path), res->body);
    // The last request went to the second host, which proves the redirect was really taken.
    EXPECT_EQ(sim.requests().back().host, "127.0.0.2");
}

}  // namespace
}  // namespace morvesk::sim::test
