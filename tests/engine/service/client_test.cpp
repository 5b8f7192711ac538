/*
 * Drives a SunoClient over real HTTP against a local simulator and checks three things: what the
 * call returns, which lines it logs and which requests arrived. A test scripts answers for the
 * "create", "status" or "credit" endpoint before calling the client; once the scripted ones are
 * used up, the simulator answers by itself, which is how a retry is seen to succeed. Log lines
 * gather in the fixture's recorder, which tables clear between rows wherever they compare lines.
 * Creations get the closest attention, because asking twice for a song that was already made would
 * pay for it twice.
 */
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/run/stop_flag.h"
#include "engine/service/suno_client.h"
#include "engine/storage/path_text.h"
#include "engine_test_support.h"
#include "simulator/simulator.h"
#include "support/certificate.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace morvesk {
namespace {

using test::API_KEY;
using test::lines_match;

using namespace std::chrono_literals;
using namespace std::string_literals;
using Flow = sim::Canned::Flow;

// The ñ is there on purpose for the tests: the request body must carry it as an escape, while the
// log lines show it as plain UTF-8.
const std::string TITLE = "Señales de Mi Tierra";
const std::string PROMPT = "Trap latino 90 BPM, canción completa.";
// 64 << 10 is 65,536 bytes. The message in TOO_LARGE spells the same limit as 64 KiB, so the two
// have to change together.
constexpr std::uint64_t ANSWER_CAP = 64 << 10;
const std::string TOO_LARGE = "respuesta demasiado grande (más de 64 KiB)";

// A status record of exactly that many bytes.
std::string record_of_size(std::size_t bytes)
{
    // The opening is 40 bytes and the closing quote and brace take 2, so the size must be at least
    // 42; below that, resize would cut into the opening. For 65,537 the text is filled to 65,535
    // and the last two bytes complete it, leaving valid JSON that only its length can get refused.
    std::string body = R"({"data":{"status":"SUCCESS"},"padding":")";
    body.resize(bytes - 2, 'x');
    return body + "\"}";
}

// A broken answer that repeats the request's key, as a careless service does in its errors.
sim::Canned echoing_the_key(int status)
{
    // The string opened after "msg" is not closed, so the answer fails to parse. Rows that use it
    // write the byte position as `*` instead of a number.
    sim::Canned answer{status, "application/json", R"({"code":400,"msg":"bad header: )"};
    answer.echo_header = "Authorization";
    return answer;
}

sim::Options simulator_options()
{
    // The simulator expects the same key the client sends, so its own answers accept the client; a
    // refused key has to be scripted.
    sim::Options options;
    options.api_key = API_KEY;
    options.task_duration = std::chrono::milliseconds(0);
    return options;
}

class ClientTest : public testing::Test {
protected:
    // Runs after each test of the fixture, whatever the test was about, and looks at the lines
    // logged since the recorder was last cleared.
    void TearDown() override
    {
        for (const std::string& line : recorder.lines) {
            EXPECT_EQ(line.find(API_KEY), std::string::npos) << "the key leaked into: " << line;
        }
    }

    // Lowers the size limit to ANSWER_CAP so that the boundary rows need only 64 KiB. The log sink
    // feeds the fixture's recorder, which outlives the clients made in a test body. Tests that
    // need other time limits build their client themselves.
    SunoClient client_for(const std::string& base_url)
    {
        Timings timings = test::fast_timings();
        timings.answer_max_bytes = ANSWER_CAP;
        return SunoClient(API_KEY, recorder.log_sink(), base_url, timings);
    }

    // Filters by HTTP method alone and keeps the simulator's order. Since creations are the POST
    // requests here, the number of POSTs is the number of creation attempts that reached the
    // service.
    std::vector<sim::Request> requests_to(const sim::Simulator& simulator, const std::string& method)
    {
        std::vector<sim::Request> found;
        for (const sim::Request& request : simulator.requests()) {
            if (request.method == method) {
                found.push_back(request);
            }
        }
        return found;
    }

    test::Recorder recorder;
};

TEST_F(ClientTest, CreationSendsTheKeyAndTheBodyInOrderWithEscapes)
{
    sim::Simulator simulator(simulator_options());
    SunoClient client = client_for(simulator.base_url());

    const auto task_id = client.create_song(TITLE, PROMPT);

    ASSERT_TRUE(task_id.ok()) << testing::PrintToString(recorder.lines);
    const auto posts = requests_to(simulator, "POST");
    // Asserted, not just expected, because the lines below index the first element.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].target, "/api/v1/generate");
    EXPECT_EQ(posts[0].headers.at("authorization"), std::string("Bearer ") + API_KEY);
    EXPECT_EQ(posts[0].headers.at("content-type"), "application/json");
    EXPECT_EQ(posts[0].body,
              R"({"customMode":false,"instrumental":false,"model":"V5","title":"Se\u00f1ales de Mi Tierra",)"
              R"("style":"Trap latino 90 BPM, canci\u00f3n completa.",)"
              R"("prompt":"Trap latino 90 BPM, canci\u00f3n completa. Create a complete song with vocals, lyrics, verses and chorus.",)"
              R"("callBackUrl":"https://callback.example.com/morvesk/suno"})");
    EXPECT_TRUE(recorder.lines.empty());
}

TEST_F(ClientTest, CreationAnswers)
{
    // Three outcomes that look alike but differ in what may follow. A rejection means no song was
    // made, so another attempt is allowed. The other two mean the service may have made and
    // charged for one: `lost` when the answer could not be read, `not_an_id` when it was valid
    // JSON but held an object, array or boolean where the id belongs.
    const std::string rejected_200 = "Solicitud rechazada (200) para " + TITLE + ".";
    const std::string html = "<html><body><h1>502 Bad Gateway</h1></body></html>";
    const std::string lost = "La respuesta a " + TITLE +
                             " se perdió después de enviarla: la canción puede estar creada y cobrada, pero no se puede "
                             "seguir; no se vuelve a pedir.";
    const std::string not_an_id = "El servicio respondió de forma inesperada para «" + TITLE +
                                  "»: puede que la canción esté creada, pero no se puede seguir; no se vuelve a pedir.";
    // Read `attempts` as the verdict: 1 means the first answer settled it, 2 that one failure was
    // followed by the simulator's own good answer, 3 that the attempts ran out. An id is kept as
    // the digits sent, so 30 digits or 1e2 survive unchanged, and an empty top-level id gives way
    // to the one inside data. An unreadable body is retried under an error status but given up as
    // lost under a 200.
    const struct {
        const char* name;
        std::vector<sim::Canned> answers;  // the simulator's own answer follows them
        std::optional<std::string> task_id;  // nullopt: the simulator's id or none, see lines
        std::vector<std::string> lines;
        std::size_t attempts;
    } cases[] = {
        {"id inside data", {{200, "application/json", R"({"code":200,"data":{"taskId":"abc"}})"}}, "abc", {}, 1},
        {"numeric id", {{200, "application/json", R"({"taskId":17})"}}, "17", {}, 1},
        {"empty top-level id", {{200, "application/json", R"({"taskId":"","data":{"taskId":"xyz"}})"}}, "xyz", {}, 1},
        {"id past 64 bits", {{200, "application/json", R"({"taskId":123456789012345678901234567890})"}},
         "123456789012345678901234567890", {}, 1},
        {"id with an exponent", {{200, "application/json", R"({"data":{"taskId":1e2}})"}}, "1e2", {}, 1},
        {"negative id", {{200, "application/json", R"({"taskId":-42})"}}, "-42", {}, 1},
        // Maybe paid for: never asked for again.
        {"object id", {{200, "application/json", R"({"taskId":{"id":"abc"}})"}}, std::nullopt, {not_an_id}, 1},
        {"array id", {{200, "application/json", R"({"data":{"taskId":["abc"]}})"}}, std::nullopt, {not_an_id}, 1},
        {"true as id", {{200, "application/json", R"({"taskId":true})"}}, std::nullopt, {not_an_id}, 1},
        {"data null", {{200, "application/json", R"({"code":200,"data":null})"}}, std::nullopt, {rejected_200}, 2},
        {"data not an object", {{200, "application/json", R"({"data":"abc"})"}}, std::nullopt, {rejected_200}, 2},
        {"JSON but not an object", {{200, "application/json", R"(["abc"])"}}, std::nullopt, {rejected_200}, 2},
        {"401 with JSON", {{401, "application/json", R"({"code":401,"msg":"Unauthorized"})"}}, std::nullopt,
         {"Solicitud rechazada (401) para " + TITLE + "."}, 2},
        {"error status with an id", {{429, "application/json", R"({"taskId":"abc"})"}}, std::nullopt,
         {"Solicitud rechazada (429) para " + TITLE + "."}, 2},
        {"502 with HTML", {{502, "text/html", html}}, std::nullopt,
         {"Error creando " + TITLE + ", intento 1/3: HTTP 502: la respuesta no es JSON: error de sintaxis en el byte 1"}, 2},
        {"three failures", {{500, "text/html", html}, {502, "text/html", html}, {200, "application/json", "{}"}},
         std::nullopt,
         {"Error creando " + TITLE + ", intento 1/3: *", "Error creando " + TITLE + ", intento 2/3: *",
          "Solicitud rechazada (200) para " + TITLE + "."},
         3},
        // Accepted (a success, or a body that kept coming) but its task cannot be read: the
        // song may be made and paid for, so it is never asked for again.
        {"NUL, then another answer", {{200, "application/json", "{\"taskId\":\"abc\"}\0{\"taskId\":\"x\"}"s}},
         std::nullopt, {lost}, 1},
        {"two answers in one", {{200, "application/json", R"({"taskId":"abc"}{"taskId":"x"})"}}, std::nullopt, {lost},
         1},
        {"longer than the cap", {{200, "application/json", record_of_size(ANSWER_CAP + 1)}}, std::nullopt, {lost}, 1},
        {"endless", {{200, "application/json", R"({"taskId":"abc",)", {}, Flow::Endless}}, std::nullopt, {lost}, 1},
        {"HTML page with a success", {{200, "text/html", html}}, std::nullopt, {lost}, 1},
        {"error page echoing the key", {echoing_the_key(400)}, std::nullopt,
         {"Error creando " + TITLE + ", intento 1/3: HTTP 400: la respuesta no es JSON: error de sintaxis en el byte *"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Simulator simulator(simulator_options());
        // Scripted answers are served in the order they are added, one per request.
        for (const sim::Canned& answer : c.answers) {
            simulator.script("create", answer);
        }
        recorder.lines.clear();
        SunoClient client = client_for(simulator.base_url());

        const auto task_id = client.create_song(TITLE, PROMPT);

        // A `*` in an expected line stands for text the row does not pin down.
        EXPECT_TRUE(lines_match(recorder.lines, c.lines));
        EXPECT_EQ(requests_to(simulator, "POST").size(), c.attempts);
        // Without an expected id, the attempt count tells which result to look for. After 1 or 3
        // attempts there must be a failure; after 2 the second request got the simulator's own
        // answer, whose id is not known beforehand, so it just has to be there.
        if (c.task_id) {
            EXPECT_EQ(task_id ? std::optional(*task_id) : std::nullopt, c.task_id);
        } else if (c.attempts == 1 || c.attempts == 3) {
            EXPECT_FALSE(task_id.ok()) << "no id, and no attempt left or none wanted";
        } else {
            EXPECT_TRUE(task_id.ok() && !task_id->empty()) << "the retry reaches the service";
        }
    }
}

TEST_F(ClientTest, StatusAnswers)
{
    // Under the cap, but deep enough to exhaust the stack of anything that recurses.
    const std::string deeply_nested =
        R"({"status":)" + std::string(30'000, '[') + std::string(30'000, ']') + "}";
    // A missing record does not imply a log line: a 200 with a JSON array or text gives no record
    // and logs nothing. An error status is logged without the parser's message, and an answer over
    // the cap is logged without its HTTP status. The cap is inclusive: 65,536 bytes are read,
    // 65,537 are refused.
    const struct {
        const char* name;
        sim::Canned answer;
        bool record;
        std::vector<std::string> lines;
    } cases[] = {
        {"object", {200, "application/json", R"({"data":{"status":"PENDING"}})"}, true, {}},
        {"500 with HTML", {500, "text/html", "<html>oops</html>"}, false, {"Error consultando t-1: HTTP 500"}},
        {"401 with JSON", {401, "application/json", R"({"code":401})"}, false, {"Error consultando t-1: HTTP 401"}},
        {"200 not JSON", {200, "text/html", "<html>maintenance</html>"}, false,
         {"Error consultando t-1: HTTP 200: la respuesta no es JSON: error de sintaxis en el byte 1"}},
        {"200 JSON array", {200, "application/json", "[]"}, false, {}},
        {"200 JSON text", {200, "application/json", R"("ok")"}, false, {}},
        {"200 nested too deep", {200, "application/json", deeply_nested}, false,
         {"Error consultando t-1: HTTP 200: la respuesta no es JSON: más de 128 niveles de anidamiento"}},
        {"200 NUL, then more", {200, "application/json", "{\"status\":\"SUCCESS\"}\0{\"x\":1}"s}, false,
         {"Error consultando t-1: HTTP 200: la respuesta no es JSON: carácter nulo en el byte 21"}},
        {"200 longer than the cap", {200, "application/json", record_of_size(ANSWER_CAP + 1)}, false,
         {"Error consultando t-1: " + TOO_LARGE}},
        {"500 longer than the cap", {500, "text/html", std::string(ANSWER_CAP + 1, 'x')}, false,
         {"Error consultando t-1: " + TOO_LARGE}},
        {"200 endless", {200, "application/json", "[{},", {}, Flow::Endless}, false,
         {"Error consultando t-1: " + TOO_LARGE}},
        {"200 exactly the cap", {200, "application/json", record_of_size(ANSWER_CAP)}, true, {}},
        {"200 echoing the key", echoing_the_key(200), false,
         {"Error consultando t-1: HTTP 200: la respuesta no es JSON: error de sintaxis en el byte *"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Simulator simulator(simulator_options());
        simulator.script("status", c.answer);
        recorder.lines.clear();
        SunoClient client = client_for(simulator.base_url());

        const StatusAnswer record = client.status("t-1");

        EXPECT_EQ(record.ok(), c.record);
        EXPECT_TRUE(lines_match(recorder.lines, c.lines));
    }
}

TEST_F(ClientTest, StatusQueryCarriesTheKeyAndTheEscapedTaskId)
{
    sim::Simulator simulator(simulator_options());
    SunoClient client = client_for(simulator.base_url());

    (void)client.status("a b&c/d");

    const auto gets = requests_to(simulator, "GET");
    ASSERT_EQ(gets.size(), 1u);
    // The & matters most: left as it is, it would end the taskId parameter and start a new one, so
    // the service would look up a different task.
    EXPECT_EQ(gets[0].target, "/api/v1/generate/record-info?taskId=a%20b%26c%2Fd");
    EXPECT_EQ(gets[0].headers.at("authorization"), std::string("Bearer ") + API_KEY);
}

// What the run acts on: the account's end stops all further songs, a refusal or a broken
// answer only this one.
TEST_F(ClientTest, CreationFailureSaysWhy)
{
    const std::string html = "<html><body><h1>502 Bad Gateway</h1></body></html>";
    const sim::Canned key_refused{401, "application/json", R"({"code":401,"msg":"Unauthorized"})"};
    // Blaming the key takes refusals on all three attempts: with a 429 first and two 401s after
    // it, the account is left out of it. Missing credits are told from a code and message inside a
    // 200, and that single answer ends the creation.
    const struct {
        const char* name;
        std::vector<sim::Canned> answers;
        AccountProblem account;
        http::FailureKind kind;
    } cases[] = {
        {"key refused every time", {key_refused, key_refused, key_refused}, AccountProblem::key_refused,
         http::FailureKind::refused},
        {"credits gone", {{200, "application/json", R"({"code":429,"msg":"credits are insufficient"})"}},
         AccountProblem::no_credits, http::FailureKind::refused},
        {"pace, then the key", {{429, "application/json", "{}"}, key_refused, key_refused}, AccountProblem::none,
         http::FailureKind::refused},
        {"HTML every time", {{502, "text/html", html}, {502, "text/html", html}, {502, "text/html", html}},
         AccountProblem::none, http::FailureKind::malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Simulator simulator(simulator_options());
        for (const sim::Canned& answer : c.answers) {
            simulator.script("create", answer);
        }

        const auto created = client_for(simulator.base_url()).create_song(TITLE, PROMPT);

        // Also proves that no extra attempt was made where a row scripts one answer: a second
        // request would reach the simulator's own answer and come back with a song.
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error().account, c.account);
        EXPECT_EQ(created.error().kind, c.kind);
    }
}

TEST_F(ClientTest, ServiceOutOfReachIsLoggedInSpanish)
{
    // The inner block starts a simulator just to learn an address and then destroys it, so nothing
    // listens there when the client connects.
    std::string closed_address;
    {
        sim::Simulator simulator(simulator_options());
        closed_address = simulator.base_url();
    }
    SunoClient client = client_for(closed_address);

    const auto created = client.create_song(TITLE, PROMPT);
    const StatusAnswer status = client.status("t-1");

    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().kind, http::FailureKind::offline);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind, StatusFailure::Kind::unreachable);
    EXPECT_EQ(created.error().account, AccountProblem::none);

    // The creation line says attempt 1 of 3 and no further attempt follows, unlike a bad answer,
    // which is retried at once.
    const std::string refused = "no se pudo conectar con el servidor (conexión rechazada o servidor inaccesible)";
    // No request reached the service: the creation ends at once, its attempts left for
    // when it is back.
    EXPECT_TRUE(lines_match(recorder.lines, {"Error creando " + TITLE + ", intento 1/3: " + refused,
                                             "Error consultando t-1: " + refused}));
    EXPECT_FALSE(client.answers());
}

TEST_F(ClientTest, UnknownCertificateIsRefused)
{
    // Asks first whether certificates can be made here and skips with the reason if not.
    if (const std::string why = test::certificate_tests_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    // Declared before the simulator, so it is destroyed after it and the certificate files exist
    // for as long as the server may need them.
    test::TempDir folder;
    const test::CertificateFiles certificate = test::make_self_signed_certificate(folder.path());
    sim::Options options = simulator_options();
    options.cert_file = utf8_from_path(certificate.cert_file);
    options.key_file = utf8_from_path(certificate.key_file);
    sim::Simulator simulator(options);
    // Without https the query below could fail for some other reason and say nothing about
    // certificates.
    ASSERT_TRUE(simulator.base_url().starts_with("https://"));
    SunoClient client = client_for(simulator.base_url());

    EXPECT_FALSE(client.status("t-1").ok());

    EXPECT_TRUE(lines_match(recorder.lines, {"Error consultando t-1: certificado del servidor rechazado"}));
}

TEST_F(ClientTest, ExchangesThatNeverEndAreLoggedInSpanish)
{
    // Points back to the same status query, so each redirect the client follows takes the next
    // scripted answer. With 40 of them queued, the client has to reach its own limit before the
    // simulator returns to normal answers.
    const sim::Canned redirect{302, "text/html", "", {{"Location", "/api/v1/generate/record-info?taskId=t-1"}}};
    // Each row leaves only one bound that can end it; the other is far away.
    const struct {
        const char* name;
        std::vector<sim::Canned> answers;
        std::chrono::milliseconds idle;
        std::chrono::milliseconds whole;
        std::string line;
    } cases[] = {
        {"no byte within the time-out", {{200, "application/json", "{}", {}, Flow::Trickle, 5s}}, 300ms, 60s,
         "Error consultando t-1: tiempo de espera agotado: sin datos durante 300 ms"},
        {"one byte every 100 ms", {{200, "application/json", std::string(1000, ' ') + "{}", {}, Flow::Trickle, 100ms}},
         10s, 800ms, "Error consultando t-1: tiempo máximo agotado: la transferencia duró más de 800 ms"},
        {"redirects without end", std::vector<sim::Canned>(40, redirect), 10s, 60s,
         "Error consultando t-1: demasiadas redirecciones"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.lines.clear();
        sim::Simulator simulator(simulator_options());
        for (const sim::Canned& answer : c.answers) {
            simulator.script("status", answer);
        }
        Timings timings = test::fast_timings();
        timings.status_timeout = c.idle;
        timings.answer_deadline = c.whole;

        EXPECT_FALSE(SunoClient(API_KEY, recorder.log_sink(), simulator.base_url(), timings).status("t-1"));

        EXPECT_TRUE(lines_match(recorder.lines, {c.line}));
        // The client has given up while the simulator may still be trickling bytes, so the
        // exchange is ended here before the row is torn down.
        simulator.stop();
    }
}

// How a run counts each answer to a creation against the song's three attempts: a
// busy service or a gateway's page is handed back uncounted, for the outage wait to
// tell; an answer that may hide a made song is never asked again.
TEST_F(ClientTest, CreationAttemptsAsTheRunCountsThem)
{
    const std::string gateway_page = "<html><body><h1>Bad Gateway</h1></body></html>";
    // Sets the HTTP status apart from the code inside the body, because the service can report
    // trouble under a plain 200.
    const auto service_said = [](int status, const std::string& body) {
        return sim::Canned{status, "application/json", body};
    };
    // A row with `created` true and two posts had a counted failure first and then the simulator's
    // own answer, hence 2 attempts used. A suspected outage leaves the count where it was, as in
    // the 455 row that starts and ends at 1. The 504 page differs from the 502 and 503 pages: it
    // uses up an attempt and is marked lost, not an outage. In the last row two earlier key
    // refusals plus this one make three, which is what turns the refusal into an account problem.
    const struct {
        const char* name;
        std::optional<sim::Canned> answer;  // nothing: the service is away
        int used_before;
        int key_refusals_before;
        bool created;
        std::size_t posts;
        int used_after;
        bool may_be_outage;
        bool answer_lost;
        AccountProblem account;
    } cases[] = {
        {"service away", std::nullopt, 0, 0, false, 0, 0, true, false, AccountProblem::none},
        {"busy: HTTP 503", service_said(503, R"({"code":503,"msg":"Service Unavailable"})"), 0, 0, false, 1, 0, true,
         false, AccountProblem::none},
        {"busy: HTTP 405", service_said(405, R"({"code":405,"msg":"rate limited"})"), 0, 0, false, 1, 0, true, false,
         AccountProblem::none},
        {"busy: code 455 under a 200", service_said(200, R"({"code":455,"msg":"maintenance"})"), 1, 0, false, 1, 1,
         true, false, AccountProblem::none},
        {"busy: code 430 under a 200", service_said(200, R"({"code":430,"msg":"too frequent"})"), 0, 0, false, 1, 0,
         true, false, AccountProblem::none},
        {"a gateway's page: 502", sim::Canned{502, "text/html", gateway_page}, 0, 0, false, 1, 0, true, false,
         AccountProblem::none},
        {"a gateway's page: 503", sim::Canned{503, "text/html", gateway_page}, 0, 0, false, 1, 0, true, false,
         AccountProblem::none},
        // The service itself answered: a plain failure, counted and asked again.
        {"a 502 in the service's own words", service_said(502, R"({"code":502,"msg":"upstream error"})"), 0, 0, true,
         2, 2, false, false, AccountProblem::none},
        {"a 400 about something else", service_said(400, R"({"code":400,"msg":"title too long"})"), 0, 0, true, 2, 2,
         false, false, AccountProblem::none},
        // Behind a gateway that gave up, the song may be made.
        {"a gateway gave up: 504", sim::Canned{504, "text/html", gateway_page}, 0, 0, false, 1, 1, false, true,
         AccountProblem::none},
        {"code 422 under a 200, naming the Model", service_said(200, R"({"code":422,"msg":"Invalid Model: V9"})"), 0,
         0, false, 1, 1, false, false, AccountProblem::model_refused},
        {"the last attempt left", service_said(500, R"({"code":500,"msg":"internal error"})"), 2, 0, false, 1, 3,
         false, false, AccountProblem::none},
        {"the third key refusal, across outages", service_said(401, R"({"code":401,"msg":"Unauthorized"})"), 2, 2,
         false, 1, 3, false, false, AccountProblem::key_refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Simulator simulator(simulator_options());
        if (c.answer) {
            simulator.script("create", *c.answer);
        } else {
            simulator.vanish();
        }
        SunoClient client = client_for(simulator.base_url());
        // Passed to create_song and updated by it, so a song's count carries on from one call to
        // the next instead of starting over after an outage.
        CreationAttempts attempts;
        attempts.used = c.used_before;
        attempts.key_refusals = c.key_refusals_before;

        const auto created = client.create_song(TITLE, PROMPT, attempts);

        EXPECT_EQ(created.ok(), c.created);
        EXPECT_EQ(requests_to(simulator, "POST").size(), c.posts);
        EXPECT_EQ(attempts.used, c.used_after);
        // A failure's details exist only when nothing was created; for successful rows these three
        // columns are not checked.
        if (!created) {
            EXPECT_EQ(created.error().may_be_outage, c.may_be_outage);
            EXPECT_EQ(created.error().answer_lost, c.answer_lost);
            EXPECT_EQ(created.error().account, c.account);
        }
    }
}

// A set stop sends no creation and ends the queries, without a line; a creation the
// service already has is read to its end, since the song is being paid for.
TEST_F(ClientTest, StopSendsNothingNewButReadsACreationAlreadySent)
{
    sim::Options options = simulator_options();
    options.credits = 5;
    {
        SCOPED_TRACE("set before");
        sim::Simulator simulator(options);
        // Declared before the client that is tied to it, so the flag is destroyed last.
        StopFlag stop;
        stop.set();
        SunoClient client = client_for(simulator.base_url()).stopped_by(stop);

        const auto created = client.create_song(TITLE, PROMPT);
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error().kind, http::FailureKind::stopped);
        EXPECT_FALSE(created.error().answer_lost);
        EXPECT_FALSE(client.status("t-1").ok());
        EXPECT_FALSE(client.credits().has_value());
        EXPECT_FALSE(client.answers()) << "a stopped probe is no proof that the service is there";

        // Counts arrivals at the simulator, which shows that the request was not sent at all, not
        // merely that its answer was dropped.
        EXPECT_EQ(simulator.creation_requests(), 0u);
        EXPECT_TRUE(recorder.lines.empty()) << testing::PrintToString(recorder.lines);
    }
    {
        SCOPED_TRACE("set once the creation arrived");
        sim::Simulator simulator(options);
        // The 39 bytes of this body at 50 ms apiece take about two seconds, which leaves time to
        // set the flag while the answer is still arriving.
        simulator.script("create", {200, "application/json", R"({"code":200,"data":{"taskId":"t-paid"}})", {},
                                    Flow::Trickle, 50ms});
        StopFlag stop;
        SunoClient client = client_for(simulator.base_url()).stopped_by(stop);

        // Runs on its own thread so that this one can raise the flag meanwhile. The lambda borrows
        // the client, which holds even if an assertion leaves early: the future is destroyed
        // before the client, and the destructor of a std::async future waits for its thread.
        auto created = std::async(std::launch::async, [&client] { return client.create_song(TITLE, PROMPT); });
        const bool arrived = test::wait_until([&simulator] { return simulator.creation_requests() == 1; });
        // Set before the assertion below, so if the creation did not arrive, the flag is already
        // up when leaving the scope waits for the thread.
        stop.set();
        ASSERT_TRUE(arrived);
        // A bounded wait first, because get() on its own would block without a limit if the
        // creation did not finish.
        ASSERT_EQ(created.wait_for(30s), std::future_status::ready);
        const auto task_id = created.get();

        ASSERT_TRUE(task_id.ok()) << testing::PrintToString(recorder.lines);
        EXPECT_EQ(*task_id, "t-paid");
        EXPECT_EQ(simulator.creation_requests(), 1u);
    }
}

// The outage wait's probe: any answer of the service counts, however it refuses, but a
// gateway's page or a busy answer does not, nor silence.
TEST_F(ClientTest, ProbeCountsTheServiceAnsweringNotAGatewayNorABusyService)
{
    const std::string gateway_page = "<html><body><h1>Bad Gateway</h1></body></html>";
    // Status and body are judged together. A 502 counts as the service when its body is the
    // service's JSON, and as a gateway when it is a web page; a 404 page still counts as an
    // answer. A busy code under a 200 does not count, although the HTTP status looks fine.
    const struct {
        const char* name;
        std::optional<sim::Canned> answer;  // nothing: no answer until the bound
        bool answers;
    } cases[] = {
        {"credits", sim::Canned{200, "application/json", R"({"code":200,"data":5})"}, true},
        {"the key refused", sim::Canned{401, "application/json", R"({"code":401,"msg":"Unauthorized"})"}, true},
        {"a page that is not JSON", sim::Canned{404, "text/html", "<html>no</html>"}, true},
        {"a 502 in the service's own words", sim::Canned{502, "application/json", R"({"code":502,"msg":"x"})"}, true},
        {"a gateway's 502", sim::Canned{502, "text/html", gateway_page}, false},
        {"a gateway's 504", sim::Canned{504, "text/html", gateway_page}, false},
        {"busy: HTTP 503", sim::Canned{503, "application/json", R"({"code":503,"msg":"busy"})"}, false},
        {"busy: code 455 under a 200", sim::Canned{200, "application/json", R"({"code":455,"msg":"maintenance"})"},
         false},
        {"silence", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Simulator simulator(simulator_options());
        if (c.answer) {
            simulator.script("credit", *c.answer);
        } else {
            simulator.hang_for(30s);
        }
        Timings timings = test::fast_timings();
        // The probe goes to the credit endpoint and is bounded by this limit. In the silent row
        // the simulator hangs for 30 s, so the call has to end through the client's own 300 ms.
        timings.credits_deadline = 300ms;

        EXPECT_EQ(SunoClient(API_KEY, recorder.log_sink(), simulator.base_url(), timings).answers(), c.answers);
        simulator.stop();
    }
}

// Only a credits query that heard nothing at all says so: the run then waits the outage
// out before it pays for a creation whose answer would be lost. A slow or odd answer
// comes from a service that is there.
TEST_F(ClientTest, CreditsQueryTellsSilenceFromASlowOrOddAnswer)
{
    // The slow row sends 121 bytes at 100 ms apiece, about 12 s in total, so the 300 ms limit cuts
    // it off after the first few. Those are enough to show that somebody is there, which separates
    // it from the silent row although both run into the same limit.
    const struct {
        const char* name;
        std::optional<sim::Canned> answer;  // nothing: no answer until the bound
        bool away;
        bool unanswered;
    } cases[] = {
        {"service away", std::nullopt, true, true},
        {"silence", std::nullopt, false, true},
        {"an answer slower than the bound",
         sim::Canned{200, "application/json", std::string(100, ' ') + R"({"code":200,"data":5})", {}, Flow::Trickle,
                     100ms},
         false, false},
        {"a server error", sim::Canned{500, "text/html", "<html>oops</html>"}, false, false},
        {"odd credits", sim::Canned{200, "application/json", R"({"code":200,"data":"many"})"}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Simulator simulator(simulator_options());
        if (c.answer) {
            simulator.script("credit", *c.answer);
        } else if (c.away) {
            // Away and silent both count as unanswered but reach the client differently: here the
            // service is gone, while hang_for keeps it there without a reply until the limit
            // passes.
            simulator.vanish();
        } else {
            simulator.hang_for(30s);
        }
        Timings timings = test::fast_timings();
        timings.credits_deadline = 300ms;

        const CreditsAnswer answer =
            SunoClient(API_KEY, recorder.log_sink(), simulator.base_url(), timings).credits_answer();

        // No row yields credits, not even the 200 whose data is text, so `unanswered` is what
        // tells the cases apart. The query also logs nothing in any of them and leaves it to the
        // caller to speak up.
        EXPECT_FALSE(answer.credits.has_value());
        EXPECT_EQ(answer.unanswered, c.unanswered);
        EXPECT_TRUE(recorder.lines.empty()) << testing::PrintToString(recorder.lines);
        simulator.stop();
    }
}

}  // namespace
}  // namespace morvesk
