#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/run/generator.h"
#include "engine/run/outage_wait.h"
#include "engine_test_support.h"
#include "simulator/simulator.h"
#include "support/saved_songs.h"
#include "support/socket.h"
#include "support/temp_dir.h"

namespace morvesk {
namespace {

using namespace std::chrono_literals;
using test::lines_match;
using Lines = std::vector<std::string>;

constexpr const char* AWAY_LINE = "Sin conexión con el servicio; se reintentará cada 1 s.";
constexpr const char* BACK_LINE = "Conexión recuperada.";
constexpr const char* BOUND_LINE = "Sin conexión con el servicio durante *";
const std::string LOST_LINE_START = "La respuesta a *";

std::size_t count(const Lines& lines, const std::string& wanted)
{
    std::size_t found = 0;
    for (const std::string& line : lines) {
        found += wanted.back() == '*' ? line.starts_with(wanted.substr(0, wanted.size() - 1)) : line == wanted;
    }
    return found;
}

// A service that drops off the network and comes back as a test says. The hooks run on
// the thread under test, so what happens when is fixed, not raced.
struct Scene {
    Scene()
    {
        sim::Options options;
        options.api_key = test::API_KEY;
        options.versions = 2;
        options.task_duration = 0ms;
        options.audio_seconds = 0.5;
        simulator = std::make_unique<sim::Simulator>(options);
    }

    // What the front end is told about the wait, acting as the test asked.
    RunObserver::NetworkWait waiting_sink()
    {
        return [this](bool waiting) {
            told.push_back(waiting);
            if (waiting && back_when_waiting) {
                simulator->come_back();
            }
            if (waiting && stop_when_waiting) {
                stop.set();
            }
        };
    }

    SunoClient client() { return SunoClient(test::API_KEY, recorder.log_sink(), simulator->base_url(), timings); }

    // With `client_hooked` the client's own lines reach the hook too.
    Generator generator(int total, int batch_size, bool client_hooked = false)
    {
        LogSink log = [this](const std::string& line) {
            recorder.log_sink()(line);
            if (vanish_on && vanish_on(line)) {
                simulator->vanish();
            }
        };
        SunoClient made = client_hooked ? SunoClient(test::API_KEY, log, simulator->base_url(), timings) : client();
        return Generator(std::move(made), output.path(), total, batch_size,
                         RunObserver{.log = log,
                                     .progress = recorder.progress_sink(),
                                     .network_wait = waiting_sink(),
                                     .time_left = {},
                                     .summary = {}},
                         stop, timings);
    }

    std::size_t creation_requests() const
    {
        return simulator->creation_requests();
    }

    std::unique_ptr<sim::Simulator> simulator;
    Timings timings = test::fast_timings();
    test::TempDir output;
    test::Recorder recorder;
    StopFlag stop;
    std::vector<bool> told;
    bool back_when_waiting = false;
    bool stop_when_waiting = false;
    std::function<bool(const std::string& line)> vanish_on;
};

// A service that is there but never answers a creation: each one is cut with a reset once
// it arrived in full, where the song may already be made. Anything else gets a 404.
class CuttingService {
public:
    CuttingService() : listener_(test::net::listen_on_loopback(port_)), thread_([this] { serve(); }) {}
    ~CuttingService()
    {
        test::net::close_socket(listener_);
        thread_.join();
    }
    CuttingService(const CuttingService&) = delete;
    CuttingService& operator=(const CuttingService&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int creations() const { return creations_; }

private:
    static bool complete(const std::string& request)
    {
        const std::size_t head_end = request.find("\r\n\r\n");
        if (head_end == std::string::npos) {
            return false;
        }
        std::string head = request.substr(0, head_end);
        for (char& c : head) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        const std::size_t length = head.find("content-length:");
        const std::size_t body = length == std::string::npos ? 0 : std::stoul(head.substr(length + 15));
        return request.size() >= head_end + 4 + body;
    }

    void serve()
    {
        for (;;) {
            const test::net::Socket connection = test::net::accept_connection(listener_);
            if (connection == test::net::NO_SOCKET) {
                return;
            }
            std::string request;
            char buffer[4096];
            while (!complete(request)) {
                const long got = test::net::receive_some(connection, buffer, sizeof buffer);
                if (got <= 0) {
                    break;
                }
                request.append(buffer, static_cast<std::size_t>(got));
            }
            if (request.starts_with("POST ")) {
                ++creations_;
                test::net::reset_connection(connection);
                continue;
            }
            const std::string answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            test::net::send_some(connection, answer.data(), answer.size());
            test::net::close_socket(connection);
        }
    }

    int port_ = 0;
    test::net::Socket listener_;
    std::atomic<int> creations_{0};
    std::thread thread_;
};

TEST(OutageWait, EndsAsTheServiceTheStopOrTheBoundSays)
{
    const struct {
        const char* name;
        bool away;
        bool back;  // comes back once the wait has begun
        bool stop;  // the stop is asked once the wait has begun
        std::chrono::milliseconds interval;
        std::chrono::milliseconds limit;
        OutageEnd end;
        Lines lines;
        std::vector<bool> told;
    } cases[] = {
        {"service there", false, false, false, 10ms, 1h, OutageEnd::not_away, {}, {}},
        {"service back", true, true, false, 10ms, 1h, OutageEnd::back, {AWAY_LINE, BACK_LINE}, {true, false}},
        // The shipped interval: only the stop can end this wait.
        {"stop asked", true, false, true, Timings{}.outage_probe_interval, 1h, OutageEnd::stopped,
         {"Sin conexión con el servicio; se reintentará cada 30 s."}, {true, false}},
        {"away past the bound", true, false, false, 10ms, 1s, OutageEnd::too_long,
         {AWAY_LINE, "Sin conexión con el servicio durante 1 s; se termina la ejecución."}, {true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.back_when_waiting = c.back;
        scene.stop_when_waiting = c.stop;
        scene.timings.outage_probe_interval = c.interval;
        scene.timings.outage_limit = c.limit;
        if (c.away) {
            scene.simulator->vanish();
        }
        SunoClient probing = scene.client();
        const auto started = std::chrono::steady_clock::now();
        const OutageWaited waited = wait_out_outage(probing, scene.stop, scene.waiting_sink());
        EXPECT_EQ(waited.end, c.end);
        EXPECT_TRUE(lines_match(scene.recorder.lines, c.lines));
        EXPECT_EQ(scene.told, c.told);
        EXPECT_LE(waited.away, std::chrono::steady_clock::now() - started);
        if (c.end == OutageEnd::too_long) {
            EXPECT_GE(waited.away, c.limit);
        }
    }
}

// The service drops off while songs are submitted, and while they are waited for; every
// song is still saved, each created once.
TEST(OutageRun, EverySongIsSavedAndCreatedOnce)
{
    const struct {
        const char* name;
        std::function<bool(const std::string&)> vanish_on;
    } cases[] = {
        {"while submitting",
         [sent = 0](const std::string& line) mutable { return line.starts_with("Enviada: ") && ++sent == 3; }},
        {"while waiting", [](const std::string& line) { return line.starts_with("Lote 2: esperando"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.back_when_waiting = true;
        scene.vanish_on = c.vanish_on;

        const RunSummary summary = scene.generator(4, 2).run();

        EXPECT_EQ(summary.end, RunEnd::finished);
        EXPECT_TRUE(summary.all_saved());
        EXPECT_EQ(summary.songs_done, 4);
        EXPECT_EQ(test::saved_files(scene.output.path()).size(), 8u);
        EXPECT_EQ(scene.creation_requests(), 4u);
        EXPECT_EQ(count(scene.recorder.lines, AWAY_LINE), 1u);
        EXPECT_EQ(count(scene.recorder.lines, BACK_LINE), 1u);
        EXPECT_EQ(scene.told, (std::vector<bool>{true, false}));
    }
}

// A creation cut after it arrived whole may be made and paid for: it is never asked for
// again, one line says so, and the song counts as lost.
TEST(OutageRun, CreationCutAfterItArrivedIsNeverSentAgain)
{
    CuttingService service;
    test::TempDir output;
    test::Recorder recorder;
    StopFlag stop;
    std::vector<bool> told;
    const Timings timings = test::fast_timings();
    Generator run(SunoClient(test::API_KEY, recorder.log_sink(), service.url(), timings), output.path(), 1, 1,
                  RunObserver{.log = recorder.log_sink(),
                              .progress = recorder.progress_sink(),
                              .network_wait = [&told](bool waiting) { told.push_back(waiting); },
                              .time_left = {},
                              .summary = {}},
                  stop, timings);
    auto finished = std::async(std::launch::async, [&run] { return run.run(); });

    const bool ended = finished.wait_for(30s) == std::future_status::ready;
    stop.set();  // ends a run that would ask without end, so that the test can report it
    ASSERT_TRUE(ended) << "the creation was asked for again and again";
    const RunSummary summary = finished.get();
    EXPECT_EQ(service.creations(), 1);
    EXPECT_EQ(summary.songs_done, 0);
    EXPECT_EQ(summary.answers_lost, 1);
    EXPECT_FALSE(summary.all_saved());
    EXPECT_EQ(summary.end, RunEnd::finished);
    EXPECT_EQ(count(recorder.lines, LOST_LINE_START), 1u);
    EXPECT_EQ(count(recorder.lines, "Error creando *"), 0u);
    EXPECT_EQ(count(recorder.lines, "Sin conexión*"), 0u);
    EXPECT_TRUE(told.empty());
}

// Each way an answer gets lost once the task is made: the song is asked for once, said to
// be lost, and the run goes on with the next song.
TEST(OutageRun, LostAnswerCostsOneCreationAndTheRunGoesOn)
{
    const sim::Fault kinds[] = {sim::Fault::AnswerLostReset, sim::Fault::AnswerLostClosed,
                                sim::Fault::AnswerLostSilent, sim::Fault::GatewayTimeout};
    for (const sim::Fault kind : kinds) {
        SCOPED_TRACE(std::string(sim::fault_name(kind)));
        Scene scene;
        sim::Options options;
        options.api_key = test::API_KEY;
        options.versions = 1;
        options.task_duration = 0ms;
        options.audio_seconds = 0.5;
        options.fault_rate = 1.0;
        options.faults = {kind};
        options.stall = 3s;
        scene.simulator = std::make_unique<sim::Simulator>(options);
        scene.timings.create_timeout = 300ms;
        // The first song's answer is lost; the service then heals.
        scene.vanish_on = [&scene](const std::string& line) {
            if (line.starts_with(LOST_LINE_START.substr(0, LOST_LINE_START.size() - 1))) scene.simulator->heal();
            return false;
        };

        Generator run = scene.generator(3, 3, true);  // the client's lines reach the hook too
        const RunSummary summary = run.run();

        EXPECT_EQ(scene.creation_requests(), 3u) << testing::PrintToString(scene.recorder.lines);
        EXPECT_EQ(summary.songs_done, 2);
        EXPECT_EQ(summary.answers_lost, 1);
        EXPECT_FALSE(summary.all_saved());  // the command line's exit code 3
        EXPECT_EQ(summary.end, RunEnd::finished);
        EXPECT_EQ(count(scene.recorder.lines, LOST_LINE_START), 1u);
        EXPECT_EQ(count(scene.recorder.lines, "1 canción(es) se enviaron y su respuesta se perdió*"), 1u);
        EXPECT_EQ(count(scene.recorder.lines, "Error creando *"), 0u);
    }
}

TEST(OutageRun, StopEndsTheWaitAtOnce)
{
    Scene scene;
    scene.timings.outage_probe_interval = 1h;
    scene.timings.outage_limit = 2h;
    scene.stop_when_waiting = true;
    scene.vanish_on = [](const std::string& line) { return line.starts_with("Lote 1: esperando"); };
    Generator run = scene.generator(3, 3);
    auto finished = std::async(std::launch::async, [&run] { return run.run(); });

    ASSERT_EQ(finished.wait_for(30s), std::future_status::ready) << "the outage's wait did not end on stop";
    const RunSummary summary = finished.get();
    EXPECT_EQ(summary.end, RunEnd::stopped);
    EXPECT_EQ(scene.recorder.lines.back(), "Proceso detenido.");
    EXPECT_EQ(scene.told, (std::vector<bool>{true, false}));
}

// A task still running when the service drops off: the time away does not count against
// its wait. Away longer than the whole wait, it is still saved once back.
TEST(OutageRun, TimeAwayDoesNotUseUpTheSongsWait)
{
    Scene scene;
    sim::Options options;
    options.api_key = test::API_KEY;
    options.versions = 1;
    options.task_duration = 1200ms;
    options.audio_seconds = 0.5;
    scene.simulator = std::make_unique<sim::Simulator>(options);
    scene.timings.deadline = 600ms;
    // The first probe after the wait began finds the service back: the outage lasts at
    // least this, more than the song's whole wait.
    scene.timings.outage_probe_interval = 900ms;
    scene.back_when_waiting = true;
    scene.vanish_on = [](const std::string& line) { return line.starts_with("Lote 1: esperando"); };

    const RunSummary summary = scene.generator(1, 1).run();

    EXPECT_EQ(summary.songs_done, 1);
    EXPECT_TRUE(summary.all_saved());
    EXPECT_EQ(count(scene.recorder.lines, BACK_LINE), 1u);
}

// An outage past the bound ends the run in order: no further song is sent or waited for.
TEST(OutageRun, BoundEndsTheRunInOrder)
{
    const struct {
        const char* name;
        const char* vanish_at;
        std::size_t created;
    } cases[] = {
        {"while submitting", "Lote 1: enviando", 0},
        {"while waiting", "Lote 1: esperando", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.timings.outage_probe_interval = 10ms;
        scene.timings.outage_limit = 50ms;
        const std::string vanish_at = c.vanish_at;
        scene.vanish_on = [vanish_at](const std::string& line) { return line.starts_with(vanish_at); };

        const RunSummary summary = scene.generator(6, 2).run();

        EXPECT_EQ(summary.end, RunEnd::network_lost);
        EXPECT_FALSE(summary.all_saved());
        EXPECT_EQ(summary.songs_done, 0);
        EXPECT_EQ(scene.creation_requests(), c.created);
        EXPECT_EQ(count(scene.recorder.lines, BOUND_LINE), 1u);
        EXPECT_EQ(count(scene.recorder.lines, "Lote 2: enviando*"), 0u);
        EXPECT_EQ(scene.recorder.lines.back(), "Proceso finalizado: 0 canciones y 0 archivos descargados.");
        EXPECT_EQ(scene.told, (std::vector<bool>{true, false}));
    }
}

}  // namespace
}  // namespace morvesk

namespace morvesk {
namespace {

// A service that hangs or only answers gateway errors for a while, met while songs are sent
// or while they are waited for. Nothing answers, so it is an outage: said once, no song
// spent on it, the song's wait not used up. A creation that hung or met a 504 once it was
// sent may be made: that one is lost, never asked again.
TEST(OutageRun, HangsAndGatewayErrorsAreWaitedOut)
{
    enum class Trouble { gateway_502, gateway_503, gateway_504, hang };
    const struct {
        const char* name;
        Trouble trouble;
        const char* starts_at;
        int saved;
        int lost;
        std::size_t created;  // creation requests the service saw
    } cases[] = {
        {"503 while submitting", Trouble::gateway_503, "Lote 1: enviando", 3, 0, 4},
        {"502 while submitting", Trouble::gateway_502, "Lote 1: enviando", 3, 0, 4},
        {"504 while submitting", Trouble::gateway_504, "Lote 1: enviando", 2, 1, 3},
        {"hang while submitting", Trouble::hang, "Lote 1: enviando", 2, 1, 3},
        {"503 while waiting", Trouble::gateway_503, "Lote 1: esperando", 3, 0, 3},
        {"hang while waiting", Trouble::hang, "Lote 1: esperando", 3, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.timings.create_timeout = 300ms;
        scene.timings.status_timeout = 300ms;
        scene.timings.credits_deadline = 300ms;
        scene.timings.outage_probe_interval = 100ms;
        // Shorter than the trouble: only a wait that leaves the time away out saves the songs.
        scene.timings.deadline = 500ms;
        const std::string starts_at = c.starts_at;
        const Trouble trouble = c.trouble;
        scene.vanish_on = [&scene, starts_at, trouble](const std::string& line) {
            if (!line.starts_with(starts_at)) return false;
            switch (trouble) {
            case Trouble::gateway_502: scene.simulator->gateway_errors_for(502, 1s); break;
            case Trouble::gateway_503: scene.simulator->gateway_errors_for(503, 1s); break;
            case Trouble::gateway_504: scene.simulator->gateway_errors_for(504, 1s); break;
            // Longer than a hung creation takes to time out (libcurl may look only once a
            // second while it waits for an answer), so the probe after it meets the hang too.
            case Trouble::hang: scene.simulator->hang_for(2s); break;
            }
            return false;
        };

        const RunSummary summary = scene.generator(3, 3).run();

        EXPECT_EQ(summary.songs_done, c.saved) << testing::PrintToString(scene.recorder.lines);
        EXPECT_EQ(summary.answers_lost, c.lost);
        EXPECT_EQ(summary.end, RunEnd::finished);
        EXPECT_EQ(scene.creation_requests(), c.created);
        EXPECT_EQ(count(scene.recorder.lines, LOST_LINE_START), static_cast<std::size_t>(c.lost));
        EXPECT_EQ(count(scene.recorder.lines, "Sin conexión con el servicio; *"), 1u);
        EXPECT_EQ(count(scene.recorder.lines, BACK_LINE), 1u);
        EXPECT_EQ(scene.told, (std::vector<bool>{true, false}));
    }
}

// A service hung from the very start: the credits query hears nothing, so the outage is
// waited out before the first creation, which would otherwise be lost and maybe paid.
TEST(OutageRun, ServiceHungAtTheStartIsWaitedOutBeforeTheFirstCreation)
{
    const struct {
        const char* name;
        bool stop_when_waiting;
    } cases[] = {
        {"comes back", false},
        {"stopped while waiting", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.timings.create_timeout = 300ms;
        scene.timings.status_timeout = 300ms;
        scene.timings.credits_deadline = 300ms;
        scene.timings.outage_probe_interval = c.stop_when_waiting ? 1h : 100ms;
        scene.timings.outage_limit = 2h;
        scene.stop_when_waiting = c.stop_when_waiting;
        scene.simulator->hang_for(c.stop_when_waiting ? 1h : 1500ms);
        Generator run = scene.generator(3, 3);
        auto finished = std::async(std::launch::async, [&run] { return run.run(); });

        ASSERT_EQ(finished.wait_for(30s), std::future_status::ready) << "the wait did not end";
        const RunSummary summary = finished.get();
        EXPECT_EQ(count(scene.recorder.lines, "Sin conexión con el servicio; *"), 1u)
            << testing::PrintToString(scene.recorder.lines);
        EXPECT_EQ(scene.told, (std::vector<bool>{true, false}));
        EXPECT_EQ(summary.answers_lost, 0);
        EXPECT_EQ(count(scene.recorder.lines, LOST_LINE_START), 0u);
        if (c.stop_when_waiting) {
            EXPECT_EQ(summary.end, RunEnd::stopped);
            EXPECT_EQ(scene.creation_requests(), 0u);
            EXPECT_EQ(scene.recorder.lines.back(), "Proceso detenido.");
        } else {
            EXPECT_EQ(summary.end, RunEnd::finished);
            EXPECT_EQ(summary.songs_done, 3);
            EXPECT_EQ(scene.creation_requests(), 3u);
            EXPECT_EQ(count(scene.recorder.lines, BACK_LINE), 1u);
        }
    }
}

// A service that says it cannot serve now (maintenance, code 455), to the creation and to
// the probe alike: the song's attempts are not spent while it says so, and the song is
// saved once it serves again.
TEST(OutageRun, BusyAnswersAreNotSpentWhileTheServiceIsBusy)
{
    Scene scene;
    const sim::Canned busy{200, "application/json", R"({"code":455,"msg":"The system is under maintenance"})"};
    const sim::Canned serving{200, "application/json", R"({"code":200,"msg":"success","data":100})"};
    for (int time = 0; time < 4; ++time) {
        scene.simulator->script("create", busy);
    }
    // The run's first credits query, then for each busy creation one probe that finds it
    // still busy and one that finds it serving.
    scene.simulator->script("credit", busy);
    for (int time = 0; time < 4; ++time) {
        scene.simulator->script("credit", busy);
        scene.simulator->script("credit", serving);
    }

    const RunSummary summary = scene.generator(1, 1).run();

    EXPECT_EQ(summary.songs_done, 1) << testing::PrintToString(scene.recorder.lines);
    EXPECT_EQ(scene.creation_requests(), 5u);
    EXPECT_EQ(count(scene.recorder.lines, "Sin conexión con el servicio; *"), 4u);
    EXPECT_EQ(count(scene.recorder.lines, BACK_LINE), 4u);
}

// A status query that hangs carries the stop: with the shipped time-outs, the run ends
// within about a second of it.
TEST(OutageRun, StopEndsAHungStatusQuery)
{
    Scene scene;
    scene.timings.status_timeout = Timings{}.status_timeout;
    scene.timings.answer_deadline = Timings{}.answer_deadline;
    std::promise<void> hung;
    scene.vanish_on = [&scene, &hung](const std::string& line) {
        if (line.starts_with("Lote 1: esperando")) {
            scene.simulator->hang_for(1h);
            hung.set_value();
        }
        return false;
    };
    Generator run = scene.generator(1, 1);
    auto finished = std::async(std::launch::async, [&run] { return run.run(); });
    hung.get_future().wait();
    std::this_thread::sleep_for(300ms);  // the query is under way

    const auto asked = std::chrono::steady_clock::now();
    scene.stop.set();
    ASSERT_EQ(finished.wait_for(30s), std::future_status::ready) << "the status query did not end on stop";
    const auto took = std::chrono::steady_clock::now() - asked;
    const RunSummary summary = finished.get();
    EXPECT_EQ(summary.end, RunEnd::stopped);
    EXPECT_LT(took, 5s);  // libcurl looks at the stop about once a second
    EXPECT_EQ(scene.recorder.lines.back(), "Proceso detenido.");
    EXPECT_EQ(count(scene.recorder.lines, "Error consultando *"), 0u);
}

}  // namespace
}  // namespace morvesk
