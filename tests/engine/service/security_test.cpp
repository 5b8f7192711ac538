/*
 * Runs the service client and the whole generator against loopback servers and checks where the
 * API key goes, which URL schemes are fetched and what a refused certificate lets through.
 * Redirector answers with a Location that a test sets before its call, while the simulator records
 * the requests that reach it. The checks then read that record, the log lines in the fixture's
 * recorder and the files left in its temporary folder. The fixture builds the clients, so they
 * share one key and one log.
 */
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "engine/run/generator.h"
#include "engine/service/suno_client.h"
#include "engine/storage/path_text.h"
#include "engine_test_support.h"
#include "simulator/simulator.h"
#include "support/certificate.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace morvesk {
namespace {

using namespace std::chrono_literals;
using test::API_KEY;
using test::lines_match;
namespace fs = std::filesystem;

// Compared whole with the received header, so a missing prefix or stray text around the key fails
// as well.
const std::string BEARER = std::string("Bearer ") + API_KEY;

// Goes by the path alone: a call to /api/ counts as a service request on whichever host it
// arrives, and /audio/t/1.mp3 does not.
bool is_api_request(const sim::Request& request)
{
    return request.target.starts_with("/api/");
}

// A loopback server that sends every request elsewhere with one fixed Location.
class Redirector {
public:
    // The port is bound before the thread starts, so url() is right as soon as the object exists.
    // Waiting for is_running() keeps a test from calling a server that is not serving yet.
    Redirector()
    {
        const auto redirect = [this](const httplib::Request&, httplib::Response& res) {
            // Handlers run on the server's threads, while the test thread changes the location
            // between cases.
            std::lock_guard lock(mutex_);
            // 307 keeps a POST a POST, so creation follows it like status does.
            res.set_redirect(location_, 307);
        };
        // The pattern matches any path, so the client may ask for whatever it likes and still be
        // redirected.
        server_.Get(".*", redirect);
        server_.Post(".*", redirect);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) {
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        if (!test::wait_until([this] { return server_.is_running(); })) {
            throw std::runtime_error("the redirecting server did not start");
        }
    }
    ~Redirector()
    {
        // Stopping makes listen_after_bind return; joining first would wait for ever.
        server_.stop();
        thread_.join();
    }
    // The handlers and the thread captured this, so the object must stay where it was built.
    Redirector(const Redirector&) = delete;
    Redirector& operator=(const Redirector&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Something listens here, so a scheme that got through would find a peer to talk to.
    std::string authority() const { return "127.0.0.1:" + std::to_string(port_); }

    void set_location(std::string location)
    {
        std::lock_guard lock(mutex_);
        location_ = std::move(location);
    }

private:
    // Declared before the server, so the mutex and the location outlive the handlers that use
    // them.
    std::mutex mutex_;
    std::string location_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

class Security : public testing::Test {
protected:
    SunoClient client(const std::string& base_url, Timings timings = test::fast_timings())
    {
        return SunoClient(API_KEY, recorder.log_sink(), base_url, timings);
    }

    test::TempDir folder;
    // Built from folder, which must therefore be declared first. The u8 literal makes the accented
    // name UTF-8 whatever the platform's code page.
    fs::path destination = folder.path() / u8"Fuego Neón.mp3";
    test::Recorder recorder;
};

// Does a full run with faults switched on, then looks for the key wherever it could end up: log
// lines, saved files and recorded requests, leaving out the one header that may hold it.
TEST_F(Security, KeyTravelsOnlyInTheAuthorizationOfServiceRequests)
{
    sim::Options options;
    options.api_key = API_KEY;
    options.task_duration = 0ms;
    options.fault_rate = 0.5;
    options.faults = sim::all_faults();
    for (int copy = 0; copy < 4; ++copy) {
        options.faults.push_back(sim::Fault::RedirectOtherHost);  // most audio goes through another host
    }
    options.stall = 3s;
    sim::Simulator simulator(options);
    Timings timings = test::fast_timings();
    // Shorter than the 3 s stall, so a stalled download ends by the client's own time-out.
    timings.download_timeout = 1s;
    StopFlag stop;
    Generator run(client(simulator.base_url(), timings), folder.path(), 16, 8, recorder.log_sink(),
                  recorder.progress_sink(), stop, timings);

    run.run();
    simulator.stop();

    for (const std::string& line : recorder.lines) {
        EXPECT_EQ(line.find(API_KEY), std::string::npos) << line;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(test::read_file(entry.path()).find(API_KEY), std::string::npos) << entry.path();
        }
    }
    std::size_t audio_requests = 0;
    std::size_t redirected = 0;
    for (const sim::Request& request : simulator.requests()) {
        SCOPED_TRACE(request.host + " " + request.method + " " + request.target);
        // Gathers the target, body and headers into one text, without the authorization of API
        // calls. On an audio request that header stays in, so a key sent there is found here too.
        std::string everything_else = request.target + request.body;
        for (const auto& [name, value] : request.headers) {
            if (!(is_api_request(request) && name == "authorization")) {
                everything_else += name + ": " + value + "\n";
            }
        }
        EXPECT_EQ(everything_else.find(API_KEY), std::string::npos);
        if (is_api_request(request)) {
            // An assertion, because at() on the next line throws when the header is absent.
            ASSERT_TRUE(request.headers.contains("authorization"));
            EXPECT_EQ(request.headers.at("authorization"), BEARER);
        } else {
            ++audio_requests;
            redirected += request.host == "127.0.0.2";
            EXPECT_FALSE(request.headers.contains("authorization"));
        }
    }
    // Without these two counts the test would also pass if no audio had been asked for, or none
    // through the second address, and the checks above had nothing to look at.
    EXPECT_GT(audio_requests, 0u);
    EXPECT_GT(redirected, 0u);
}

TEST_F(Security, ServiceRedirectedToAnotherHostDoesNotTakeTheKeyAlong)
{
    sim::Options options;
    options.api_key = API_KEY;
    sim::Simulator simulator(options);
    Redirector redirector;
    const struct {
        const char* name;
        std::string location;
        std::function<void(SunoClient&)> call;
    } cases[] = {
        {"creation", simulator.other_host_url() + "/api/v1/generate",
         [](SunoClient& c) { EXPECT_FALSE(c.create_song("Fuego Neón", "Trap latino").ok()); }},
        {"status", simulator.other_host_url() + "/api/v1/generate/record-info?taskId=t-1",
         [](SunoClient& c) { EXPECT_FALSE(c.status("t-1").ok()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        redirector.set_location(c.location);
        // The simulator's record grows across the cases. If creation left 3 requests, the status
        // case checks from index 3 on.
        const std::size_t before = simulator.requests().size();
        SunoClient api = client(redirector.url());

        c.call(api);

        const std::vector<sim::Request> requests = simulator.requests();
        ASSERT_GT(requests.size(), before) << "the redirect was not followed";
        for (std::size_t i = before; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].host, "127.0.0.2");
            EXPECT_FALSE(requests[i].headers.contains("authorization")) << requests[i].target;
        }
    }
}

// Tries each scheme by one of two routes: handed straight to download, or given as the Location of
// a plain http address. Both have to end in a logged error and no file.
TEST_F(Security, OnlyHttpAndHttpsAreFetched)
{
    Redirector redirector;
    const std::string peer = redirector.authority();
    const struct {
        std::string url;
        bool redirected;  // reached through a redirect from plain http
    } cases[] = {
        {"gopher://" + peer + "/1", false},
        {"dict://" + peer + "/d:song", false},
        {"telnet://" + peer, false},
        {"file:///etc/passwd", true},
        {"ftp://" + peer + "/song.mp3", true},
        {"gopher://" + peer + "/1", true},
        {"dict://" + peer + "/d:song", true},
        {"telnet://" + peer, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + (c.redirected ? " (redirected)" : ""));
        // lines_match is given the full list of expected lines, so those of the previous case must
        // go first.
        recorder.lines.clear();
        redirector.set_location(c.url);
        // For the redirected ftp case, download gets the redirector's http address and meets ftp
        // only in the answer. A direct case never asks the redirector.
        const std::string url = c.redirected ? redirector.url() + "/audio/t/1.mp3" : c.url;

        EXPECT_FALSE(client("http://127.0.0.1:9").download(url, destination));

        EXPECT_TRUE(lines_match(recorder.lines, {"Error descargando Fuego Neón.mp3: *"}));
        // Even an empty or partial file would fail this.
        EXPECT_TRUE(fs::is_empty(folder.path()));
    }

    // API calls obey the same limit. Status logs one line and creation one for each of its three
    // attempts, hence four lines in call order.
    redirector.set_location("file:///etc/passwd");
    recorder.lines.clear();
    SunoClient api = client(redirector.url());
    EXPECT_FALSE(api.status("t-1").ok());
    EXPECT_FALSE(api.create_song("Fuego Neón", "Trap latino").ok());
    EXPECT_TRUE(lines_match(recorder.lines,
                            {"Error consultando t-1: *", "Error creando Fuego Neón, intento 1/3: *",
                             "Error creando Fuego Neón, intento 2/3: *", "Error creando Fuego Neón, intento 3/3: *"}));
}

// A self-signed certificate fails during the TLS handshake, before HTTP begins, so neither the key
// nor a target may reach the simulator.
TEST_F(Security, UnknownCertificateStopsCreationAndDownloadBeforeAnyRequest)
{
    if (const std::string why = test::certificate_tests_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    fs::create_directories(folder.path() / "tls");
    const test::CertificateFiles certificate = test::make_self_signed_certificate(folder.path() / "tls");
    sim::Options options;
    options.api_key = API_KEY;
    options.cert_file = utf8_from_path(certificate.cert_file);
    options.key_file = utf8_from_path(certificate.key_file);
    sim::Simulator simulator(options);
    // Makes sure the simulator took the certificate; over plain http the rest would prove nothing
    // about it.
    ASSERT_TRUE(simulator.base_url().starts_with("https://"));
    // Kept apart from the tls folder, whose certificate files would spoil the emptiness check at
    // the end.
    const fs::path songs = folder.path() / "songs";
    fs::create_directories(songs);
    SunoClient api = client(simulator.base_url());

    EXPECT_FALSE(api.create_song("Fuego Neón", "Trap latino").ok());
    EXPECT_FALSE(api.download(simulator.add_blob(1000), songs / u8"Fuego Neón.mp3"));

    ASSERT_TRUE(lines_match(recorder.lines,
                            {"Error creando Fuego Neón, intento 1/3: *", "Error creando Fuego Neón, intento 2/3: *",
                             "Error creando Fuego Neón, intento 3/3: *", "Error descargando Fuego Neón.mp3: *"}));
    // The patterns above accept any cause after the colon; this loop pins it to the rejected
    // certificate, so a refused connection would not pass.
    for (const std::string& line : recorder.lines) {
        EXPECT_TRUE(line.ends_with(": certificado del servidor rechazado")) << line;
    }
    EXPECT_TRUE(simulator.requests().empty()) << "a request got through the unverified connection";
    EXPECT_TRUE(fs::is_empty(songs));
}

}  // namespace
}  // namespace morvesk
