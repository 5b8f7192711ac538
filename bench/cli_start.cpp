// Time from the command line's start to its first request arriving, beside curl's: a
// loopback listener notes when a request's head has come in, then the client is killed.
// Once with no journal, once with a journal of 10^5 records left by a program that is gone.
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_util.h"
#include "support/files.h"

namespace {

// The monotonic clock is not moved by changes to the system time, so two readings can be
// subtracted.
double now_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

class Listener {
public:
    Listener()
    {
        // The port is left at 0, so the kernel picks a free one at bind; getsockname then reads it
        // back for the clients' URL.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof where;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&where), size) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&where), &size) != 0) {
            throw std::runtime_error("no loopback listener");
        }
        port_ = ntohs(where.sin_port);
    }
    ~Listener() { ::close(fd_); }
    int port() const { return port_; }

    // When the first request's head had arrived, in CLOCK_MONOTONIC milliseconds.
    double first_request()
    {
        pollfd watch{fd_, POLLIN, 0};
        if (::poll(&watch, 1, 30000) != 1) throw std::runtime_error("no connection within 30 s");
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        std::string head;
        // The head may arrive in several parts, so reading goes on until the blank line that ends
        // it.
        while (head.find("\r\n\r\n") == std::string::npos) {
            pollfd in{client, POLLIN, 0};
            if (::poll(&in, 1, 30000) != 1) break;
            char chunk[4096];
            const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
            if (got <= 0) break;
            head.append(chunk, static_cast<std::size_t>(got));
        }
        // Taken before the connection is closed, so closing it is not in the figure. No answer is
        // ever sent.
        const double at = now_ms();
        ::close(client);
        return at;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

double until_first_request(Listener& listener, const std::vector<std::string>& argv,
                           const std::vector<std::string>& env)
{
    // Read before the fork, so the figure includes creating the process and loading the program.
    const double start = now_ms();
    // Capturing stdout keeps the client's output out of the benchmark's report. If first_request
    // throws, the destructor still ends the child.
    bench::Child child(argv, true, env);
    const double at = listener.first_request();
    ::kill(child.pid(), SIGKILL);
    // Reaped before returning, so one client is gone before the next is timed.
    child.wait();
    return at - start;
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 15;
    if (argc > 2 && std::string(argv[1]) == "--rounds") rounds = std::stoi(argv[2]);
    bench::TempDir home;
    Listener listener;
    const std::string base = "http://127.0.0.1:" + std::to_string(listener.port());
    // Lies under the folder passed as APPDATA below; the two must agree, or the rounds would
    // remove and write a journal outside the client's application data.
    const std::filesystem::path journal = home.path() / "appdata" / "Morvesk" / "suno-journal.jsonl";
    const std::vector<std::string> env = {
        "MORVESK_API_KEY=clave-de-prueba", "MORVESK_API_BASE_URL=" + base,
        "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent", "HOME=" + home.path().string(),
        "APPDATA=" + (home.path() / "appdata").string(), "XDG_RUNTIME_DIR=" + home.path().string()};
    const std::vector<std::string> cli = {bench::sibling("morvesk-cli").string(), "--total", "1", "--output",
                                          (home.path() / "out").string()};
    const std::vector<std::string> curl = {"/usr/bin/curl", "-s", "-o", "/dev/null", "-H", "api-key: clave-de-prueba",
                                           base + "/api/generate"};
    // Built once, so that every round writes the same text.
    const std::string big = bench::journal_text(100'000);

    std::vector<double> cli_ms, curl_ms, journal_ms;
    until_first_request(listener, cli, env);  // warms the page cache
    until_first_request(listener, curl, env);
    for (int round = 0; round < rounds; ++round) {
        // Clears the journal of the round before, so that the plain start is timed without one. A
        // missing file is no error.
        std::filesystem::remove(journal);
        // Even rounds start with the command line and odd ones with curl, so that neither always
        // gains from running second.
        const bool cli_first = round % 2 == 0;
        if (cli_first) cli_ms.push_back(until_first_request(listener, cli, env));
        curl_ms.push_back(until_first_request(listener, curl, env));
        if (!cli_first) cli_ms.push_back(until_first_request(listener, cli, env));
        std::filesystem::create_directories(journal.parent_path());
        // Written afresh each round, so that nothing an earlier client did to the file carries
        // over.
        morvesk::test::write_file(journal, big);
        journal_ms.push_back(until_first_request(listener, cli, env));
    }
    // Medians keep a single slow start from moving the result; with 15 rounds each is the 8th
    // value in order.
    const double c = bench::median(cli_ms), k = bench::median(curl_ms), j = bench::median(journal_ms);
    // The ratio is the command line's time over curl's: 12 ms against 10 ms prints 1.20x and MET.
    // The goal only changes the printed word, not the exit status.
    std::printf("start to first request (medians of %d): morvesk-cli %.1f ms, curl %.1f ms: %.2fx (goal <= 1.5: %s)\n",
                rounds, c, k, c / k, c / k <= 1.5 ? "MET" : "MISSED");
    std::printf("  with a journal of 10^5 records (%.1f MiB) left by a program that is gone: %.1f ms\n",
                big.size() / 1048576.0, j);
    return 0;
}
