// A whole run's CPU and connections per song, over HTTPS and plain HTTP, with the run's
// connections kept and with one connection per exchange (as before they were kept); then
// curl sending the same requests in one invocation. The simulator runs on threads of this
// process so that it can count connections; the run's figure is the CPU of the thread that
// runs it. The throw-away certificate is trusted through SSL_CERT_FILE (CURL_CA_BUNDLE for
// curl), set for this process alone, in a bundle that also holds the system's certificates, so that a new
// connection costs what it costs on a user's machine.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "engine/run/generator.h"
#include "engine/run/stop_flag.h"
#include "engine/service/connection_cache.h"
#include "engine/service/http.h"
#include "engine/service/suno_client.h"
#include "engine/storage/path_text.h"
#include "simulator/simulator.h"
#include "support/certificate.h"

namespace fs = std::filesystem;

namespace {

const std::string KEY = "bench-key";

struct Figures {
    double cpu_ms_per_song = 0;
    double wall_s = 0;
    double connections_per_song = 0;
    double requests_per_song = 0;
};

std::size_t connections_in(const std::vector<morvesk::sim::Request>& requests, std::size_t from)
{
    std::set<std::string> peers;
    for (std::size_t i = from; i < requests.size(); ++i) peers.insert(requests[i].host + " " + requests[i].peer);
    return peers.size();
}

Figures run(morvesk::sim::Simulator& simulator, int songs, bool kept, const fs::path& folder)
{
    const morvesk::Timings timings = bench::zero_pauses();
    int saved = 0;
    const auto log = [&](const std::string& line) {
        if (line.starts_with("Guardada: ")) ++saved;
    };
    morvesk::SunoClient client(KEY, log, simulator.base_url(), timings);
    if (!kept) client.connections.reset();  // every exchange on a connection of its own
    morvesk::StopFlag stop;
    const std::size_t before = simulator.requests().size();
    morvesk::Generator generator(client, folder, songs, 20, log, [](int, int) {}, stop, timings);
    const auto cpu0 = bench::thread_cpu();
    const auto start = std::chrono::steady_clock::now();
    generator.run();
    Figures figures;
    figures.wall_s = bench::seconds_since(start);
    figures.cpu_ms_per_song = (bench::thread_cpu() - cpu0).total_ms() / songs;
    const std::vector<morvesk::sim::Request> requests = simulator.requests();
    figures.connections_per_song = static_cast<double>(connections_in(requests, before)) / songs;
    figures.requests_per_song = static_cast<double>(requests.size() - before) / songs;
    if (saved != 2 * songs) {
        std::cerr << "run incomplete: " << saved << " files of " << 2 * songs << "\n";
        std::exit(1);
    }
    return figures;
}

// A curl config line's quoted value.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// curl sends the requests of [from, end) again, in order, in one invocation.
Figures replay_with_curl(morvesk::sim::Simulator& simulator, std::size_t from, int songs, const fs::path& folder)
{
    const std::vector<morvesk::sim::Request> requests = simulator.requests();
    const std::string base = simulator.base_url();
    const std::string other = simulator.other_host_url();
    const fs::path config = folder / "curl.config";
    {
        std::ofstream out(config);
        for (std::size_t i = from; i < requests.size(); ++i) {
            const morvesk::sim::Request& request = requests[i];
            if (i > from) out << "next\n";
            out << "url = " << quoted((request.host == "127.0.0.2" ? other : base) + request.target) << "\n";
            out << "output = \"/dev/null\"\nsilent\nshow-error\n";
            for (const auto& [name, value] : request.headers) {
                if (name == "authorization" || name == "content-type") out << "header = " << quoted(name + ": " + value) << "\n";
            }
            if (request.method == "POST") out << "data-binary = " << quoted(request.body) << "\n";
        }
    }
    const std::size_t before = simulator.requests().size();
    const bench::Finished done = bench::run_program({"curl", "--config", config.string()});
    if (!WIFEXITED(done.status) || WEXITSTATUS(done.status) != 0) {
        std::cerr << "curl failed: " << done.status << ", config " << config << "\n";
        std::exit(1);
    }
    const std::vector<morvesk::sim::Request> after = simulator.requests();
    Figures figures;
    figures.wall_s = done.wall_s;
    figures.cpu_ms_per_song = done.cpu.total_ms() / songs;
    figures.connections_per_song = static_cast<double>(connections_in(after, before)) / songs;
    figures.requests_per_song = static_cast<double>(after.size() - before) / songs;
    return figures;
}

// CPU of one exchange that must open a new connection (the server closes each), on a
// handle kept in a cache or on one of its own.
double new_connection_ms(const morvesk::sim::Simulator& simulator, bool cached)
{
    morvesk::http::ConnectionCache cache;
    morvesk::http::Request request;
    request.url = simulator.base_url() + "/api/v1/generate/record-info?taskId=none";
    request.headers = {"Authorization: Bearer " + KEY, "Connection: close"};
    request.connections = cached ? &cache : nullptr;
    constexpr int ROUNDS = 40;
    const auto cpu0 = bench::thread_cpu();
    for (int i = 0; i < ROUNDS; ++i) {
        if (!morvesk::http::fetch(request)) {
            std::cerr << "exchange failed\n";
            std::exit(1);
        }
    }
    return (bench::thread_cpu() - cpu0).total_ms() / ROUNDS;
}

void print(const char* what, const Figures& figures)
{
    std::printf("  %-34s %7.3f ms CPU/song  %5.2f connections/song  %4.1f requests/song  %6.2f s wall\n", what,
                figures.cpu_ms_per_song, figures.connections_per_song, figures.requests_per_song, figures.wall_s);
}

}  // namespace

int main(int argc, char** argv)
{
    int songs = 100;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--songs") songs = std::stoi(argv[i + 1]);
    }
    bench::TempDir dir;
    std::printf("temporary folder: %s\n", dir.path().string().c_str());
    const morvesk::test::CertificateFiles certificate = morvesk::test::make_self_signed_certificate(dir.path());
    const fs::path bundle = dir.path() / "bundle.pem";
    {
        std::ofstream out(bundle, std::ios::binary);
        std::ifstream system_store("/etc/ssl/certs/ca-certificates.crt", std::ios::binary);
        out << system_store.rdbuf() << "\n";
        std::ifstream own(certificate.cert_file, std::ios::binary);
        out << own.rdbuf();
    }
    // For this process and its curl only: the program reads OpenSSL's variable, the curl
    // tool here its own.
    ::setenv("SSL_CERT_FILE", bundle.c_str(), 1);
    ::setenv("CURL_CA_BUNDLE", bundle.c_str(), 1);

    for (const bool tls : {true, false}) {
        morvesk::sim::Options options;
        options.api_key = KEY;
        options.task_duration = std::chrono::milliseconds(0);
        options.versions = 2;
        if (tls) {
            options.cert_file = morvesk::utf8_from_path(certificate.cert_file);
            options.key_file = morvesk::utf8_from_path(certificate.key_file);
        }
        morvesk::sim::Simulator simulator(options);
        std::printf("%s, %d songs of 2 versions, batches of 20:\n", tls ? "HTTPS" : "HTTP", songs);
        const Figures fresh = run(simulator, songs, false, dir.path() / (tls ? "tls-fresh" : "plain-fresh"));
        print("one connection per exchange", fresh);
        const std::size_t kept_from = simulator.requests().size();
        const Figures kept = run(simulator, songs, true, dir.path() / (tls ? "tls-kept" : "plain-kept"));
        print("connections kept for the run", kept);
        print("curl, the same requests, one call", replay_with_curl(simulator, kept_from, songs, dir.path()));
        if (tls) {
            std::printf("  an exchange on a new connection: %.2f ms CPU on a kept handle (bundle read once), "
                        "%.2f ms on a handle of its own\n",
                        new_connection_ms(simulator, true), new_connection_ms(simulator, false));
            std::printf("  goal: at most 5 ms CPU/song: %s; at most 1 connection/song: %s\n",
                        kept.cpu_ms_per_song <= 5.0 ? "MET" : "MISSED",
                        kept.connections_per_song <= 1.0 ? "MET" : "MISSED");
        } else {
            std::printf("  goal: at most 2 ms CPU/song: %s\n", kept.cpu_ms_per_song <= 2.0 ? "MET" : "MISSED");
        }
    }
    return 0;
}
