/*
 * Checks when HTTP exchanges share a kept connection and when they must not, judged mainly by how
 * many connections a local server has accepted. Three tests drive SunoClient against the
 * simulator: one for sharing within a run, one for a refused audio address, one for idle time
 * before a POST. The fourth calls http::fetch with its own ConnectionCache against DroppingServer,
 * a small socket server on a thread that closes a kept connection without answering. The
 * connection count is cumulative, so an exchange that reuses a connection leaves it unchanged and
 * one that opens a connection raises it by one.
 */
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/service/connection_cache.h"
#include "engine/service/http.h"
#include "engine/service/system_network.h"
#include "engine/service/suno_client.h"
#include "engine/service/timed_lyrics.h"
#include "engine/storage/path_text.h"
#include "engine_test_support.h"
#include "simulator/simulator.h"
#include "support/certificate.h"
#include "support/environment.h"
#include "support/socket.h"
#include "support/temp_dir.h"

namespace morvesk {
namespace {

using namespace std::chrono_literals;

// With a task duration of zero the tests can read the versions from the first status call after a
// creation, with no polling loop.
sim::Options service_options()
{
    sim::Options options;
    options.api_key = test::API_KEY;
    options.task_duration = 0ms;
    options.credits = 10;
    return options;
}

// Trusts a certificate for this process the way the system lets a user add one, for as long
// as it lives.
class TrustedCertificate {
public:
    // The old value is copied into saved_ before the variable is replaced, because the pointer
    // from getenv may not survive the change. An unset variable leaves saved_ as nullopt, which
    // keeps it distinct from one set to an empty string when the destructor hands it back.
    explicit TrustedCertificate(const std::string& file)
    {
        if (const char* value = std::getenv("SSL_CERT_FILE")) saved_ = value;
        test::set_environment("SSL_CERT_FILE", file);
    }
    ~TrustedCertificate() { test::set_environment("SSL_CERT_FILE", saved_); }
    // A copy would restore the variable when it died, while the first object still counted on its
    // certificate.
    TrustedCertificate(const TrustedCertificate&) = delete;
    TrustedCertificate& operator=(const TrustedCertificate&) = delete;

private:
    std::optional<std::string> saved_;
};

TEST(Connections, ARunsExchangesShareOneConnectionAndTheNextRunOpensItsOwn)
{
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "https" : "http");
        test::TempDir folder;
        sim::Options options = service_options();
        // Declared before the simulator and the clients, so it is destroyed after them and the
        // certificate stays trusted for every exchange of the https pass. Leaving the pass early
        // through continue restores the variable too.
        std::optional<TrustedCertificate> trusted;
        if (tls) {
            // Without certificate support only the https pass is skipped; the http pass comes
            // first in the loop and has already run.
            if (!test::certificate_tests_unavailable().empty()) continue;
            const test::CertificateFiles certificate = test::make_self_signed_certificate(folder.path());
            options.cert_file = utf8_from_path(certificate.cert_file);
            options.key_file = utf8_from_path(certificate.key_file);
            trusted.emplace(options.cert_file);
            if (http::certificate_bundle().empty()) continue;  // this system's TLS keeps its own store
        }
        sim::Simulator simulator(options);
        test::Recorder recorder;
        {
            // The inner block ends the life of this client and of its copy before next_run is made
            // below. With either still alive, the last check could not tell whether a run's end
            // closes its connection.
            SunoClient client(test::API_KEY, recorder.log_sink(), simulator.base_url(), test::fast_timings());
            ASSERT_TRUE(client.credits().has_value()) << testing::PrintToString(recorder.lines);
            const auto task = client.create_song("Luna de Papel", "cumbia");
            ASSERT_TRUE(task.ok()) << testing::PrintToString(recorder.lines);
            const auto record = client.status(*task);
            ASSERT_TRUE(record.ok());
            const std::vector<RecordedVersion>& versions = record->versions;
            ASSERT_EQ(versions.size(), 2u);
            for (std::size_t i = 0; i < versions.size(); ++i) {
                const std::string name = "v" + std::to_string(i) + ".mp3";
                EXPECT_TRUE(client.download(versions[i].audio.url, folder.path() / name).ok());
                EXPECT_TRUE(fetch_timed_words(client, *task, versions[i].audio.clip_id).ok());
            }
            SunoClient copy = client;  // a run's copy of its client uses the same connections
            EXPECT_TRUE(copy.status(*task).ok());
            // One credits call, one creation, one status, a download and a timed words request for
            // each of the two versions, and the copy's status: 1 + 1 + 1 + 4 + 1 = 8. The exact
            // count shows that the single connection checked next really carried all of them.
            EXPECT_EQ(simulator.requests().size(), 8u);
            EXPECT_EQ(simulator.connections(), 1u);
        }
        SunoClient next_run(test::API_KEY, recorder.log_sink(), simulator.base_url(), test::fast_timings());
        EXPECT_TRUE(next_run.credits().has_value());
        EXPECT_EQ(simulator.connections(), 2u) << "a connection outlived its run";
    }
}

// Answers the first request on its first connection and keeps it open; reads the second
// request whole and closes that connection without a word, as a server that drops a kept
// connection under load does. Any later connection gets its request noted and answered.
class DroppingServer {
public:
    DroppingServer()
    {
        // The listener and its port are set before the thread starts, since serve() reads
        // listener_ at once and url() needs the port.
        listener_ = test::net::listen_on_loopback(port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~DroppingServer()
    {
        // serve() returns only when accepting yields NO_SOCKET, so the listener is closed before
        // the join; joining first would wait on a thread that has no reason to end.
        test::net::close_socket(listener_);
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> request_lines() const
    {
        // The server thread may be appending at this moment, so the caller gets a copy made under
        // the lock, not a reference.
        const std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    // The next request's line, its head and body read whole; empty when the peer is gone.
    std::string read_request(test::net::Socket socket, std::string& pending)
    {
        // A single receive can bring more than one request's bytes. What lies beyond the current
        // request stays in pending for the next call on the same connection, which is why the
        // caller owns that string.
        char buffer[4096];
        std::size_t end;
        while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
            const long got = test::net::receive_some(socket, buffer, sizeof buffer);
            if (got <= 0) return {};
            pending.append(buffer, static_cast<std::size_t>(got));
        }
        std::size_t body = 0;
        // The header name with its colon and space is 16 characters long, and at < end ignores the
        // same text inside a body. For the 25-byte JSON body of the POST below, the loop reads on
        // until pending holds end + 4 + 25 bytes, the 4 being the blank line's "\r\n\r\n". A
        // request without the header counts as having no body.
        if (const std::size_t at = pending.find("Content-Length: "); at != std::string::npos && at < end) {
            body = std::stoul(pending.substr(at + 16));
        }
        while (pending.size() < end + 4 + body) {
            const long got = test::net::receive_some(socket, buffer, sizeof buffer);
            if (got <= 0) return {};
            pending.append(buffer, static_cast<std::size_t>(got));
        }
        const std::string line = pending.substr(0, pending.find("\r\n"));
        pending.erase(0, end + 4 + body);
        // The line is noted once the whole request is in and before serve() answers or closes. A
        // client that has seen either outcome therefore finds its request in request_lines().
        const std::lock_guard lock(mutex_);
        lines_.push_back(line);
        return line;
    }

    static void answer(test::net::Socket socket)
    {
        // The length matches the two bytes of the body and no header asks to close, so an HTTP/1.1
        // client may keep the connection for its next request.
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
        test::net::send_some(socket, reply.data(), reply.size());
    }

    void serve()
    {
        for (int connection = 0;; ++connection) {
            const test::net::Socket socket = test::net::accept_connection(listener_);
            if (socket == test::net::NO_SOCKET) return;
            std::string pending;
            if (!read_request(socket, pending).empty()) {
                answer(socket);
                // Only the first connection waits for a second request, and its result is dropped:
                // falling through to close_socket with no answer is the failure the test needs.
                if (connection == 0) (void)read_request(socket, pending);
            }
            test::net::close_socket(socket);
        }
    }

    int port_ = 0;
    test::net::Socket listener_ = test::net::NO_SOCKET;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::thread thread_;
};

TEST(Connections, APostWhoseKeptConnectionDiesAfterItWasSentIsNotSentAgain)
{
    DroppingServer server;
    http::ConnectionCache connections;
    http::Request first;
    first.url = server.url() + "/api/v1/generate/credit";
    first.timeout = 10s;
    first.connections = &connections;
    ASSERT_TRUE(http::fetch(first).ok());

    // Copying the first request keeps its cache pointer and time-out, so the POST finds the
    // connection that the credit request left open.
    http::Request creation = first;
    creation.url = server.url() + "/api/v1/generate";
    creation.post_body = R"({"title":"Luna de Papel"})";
    const auto answer = http::fetch(creation);

    ASSERT_FALSE(answer.ok());
    EXPECT_TRUE(answer.error().sent) << "a lost answer must not read as a request that never left";
    EXPECT_EQ(answer.error().text, "el servidor cerró la conexión sin responder");
    const std::vector<std::string> lines = server.request_lines();
    // A resent POST would arrive on a new connection, where the server notes and answers it, so it
    // would show up here as a third line.
    EXPECT_EQ(lines, (std::vector<std::string>{"GET /api/v1/generate/credit HTTP/1.1",
                                               "POST /api/v1/generate HTTP/1.1"}));
    // The connection is not kept after that: the next exchange opens a new one and works.
    EXPECT_TRUE(http::fetch(first).ok());
}

}  // namespace
}  // namespace morvesk

namespace morvesk {
namespace {

TEST(Connections, AnAddressRefusedForItsSchemeLeavesTheConnectionsUsable)
{
    sim::Options options = service_options();
    options.versions = 3;
    options.fault_rate = 1.0;
    options.faults = {sim::Fault::NonHttpAudio};
    sim::Simulator simulator(options);
    test::TempDir folder;
    test::Recorder recorder;
    SunoClient client(test::API_KEY, recorder.log_sink(), simulator.base_url(), test::fast_timings());
    const auto task = client.create_song("Luna de Papel", "cumbia");
    ASSERT_TRUE(task.ok()) << testing::PrintToString(recorder.lines);
    const auto record = client.status(*task);
    ASSERT_TRUE(record.ok());
    const std::vector<RecordedVersion>& versions = record->versions;
    ASSERT_EQ(versions.size(), 3u);
    std::vector<bool> saved;
    for (std::size_t i = 0; i < versions.size(); ++i) {
        // Results are collected and compared as one vector, so a mismatch shows all three outcomes
        // together. The first two addresses must be refused and the third saved, which puts a
        // working download after refusals on the same client; the status call below then checks an
        // API exchange as well.
        saved.push_back(client.download(versions[i].audio.url, folder.path() / ("v" + std::to_string(i) + ".mp3")).ok());
    }
    EXPECT_EQ(saved, (std::vector<bool>{false, false, true})) << testing::PrintToString(recorder.lines);
    EXPECT_TRUE(client.status(*task).ok()) << testing::PrintToString(recorder.lines);
}

}  // namespace
}  // namespace morvesk

namespace morvesk {
namespace {

TEST(Connections, APostTakesNoConnectionThatIdledLongEnoughForTheServerToDropIt)
{
    sim::Simulator simulator(service_options());
    test::Recorder recorder;
    SunoClient client(test::API_KEY, recorder.log_sink(), simulator.base_url(), test::fast_timings());
    ASSERT_TRUE(client.credits().has_value());
    ASSERT_TRUE(client.create_song("Luna de Papel", "cumbia").ok()) << testing::PrintToString(recorder.lines);
    EXPECT_EQ(simulator.connections(), 1u) << "a POST right after another exchange shares its connection";

    std::this_thread::sleep_for(3200ms);  // libcurl counts idle time in whole seconds
    // This GET proves that the server still holds the connection after the pause, so the second
    // one counted at the end comes from the POST declining it. It also ends the idle period, which
    // is why another full pause is needed before the POST.
    ASSERT_TRUE(client.credits().has_value());
    EXPECT_EQ(simulator.connections(), 1u) << "a GET may still use it: libcurl asks it again if it was dropped";
    std::this_thread::sleep_for(3200ms);
    ASSERT_TRUE(client.create_song("Sol de Agosto", "cumbia").ok()) << testing::PrintToString(recorder.lines);
    EXPECT_EQ(simulator.connections(), 2u);
}

}  // namespace
}  // namespace morvesk
