#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "engine/run/stop_flag.h"
#include "engine/service/http.h"

namespace morvesk {
namespace {

// A server on loopback that answers what a test sets up and notes every request it got.
class LocalServer {
public:
    struct Seen {
        std::string method;
        std::string path;
        std::string authorization;
    };

    LocalServer()
    {
        server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
            const std::lock_guard lock(mutex_);
            seen_.push_back({request.method, request.path, request.get_header_value("Authorization")});
            return httplib::Server::HandlerResponse::Unhandled;
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] {
            server_.listen_after_bind();
            ended_ = true;
        });
        // Stopped before it runs, the server would never see the stop.
        while (!server_.is_running() && !ended_) std::this_thread::yield();
    }
    ~LocalServer()
    {
        server_.stop();
        thread_.join();
    }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    httplib::Server& routes() { return server_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::vector<Seen> seen() const
    {
        const std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::atomic<bool> ended_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
};

http::Request get(std::string url)
{
    http::Request request;
    request.url = std::move(url);
    request.timeout = std::chrono::milliseconds(10'000);
    return request;
}

TEST(Http, QueryValuesKeepOnlyTheUnreservedCharacters)
{
    const struct {
        std::string value;
        std::string expected;
    } cases[] = {
        {"abc-XYZ_09.~", "abc-XYZ_09.~"},
        {"a b&c=d/e?f#g", "a%20b%26c%3Dd%2Fe%3Ff%23g"},
        {"canción", "canci%C3%B3n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(http::escape_query_value(c.value), c.expected);
    }
}

TEST(Http, AnswersAreToldApartByWhatTheServerSent)
{
    LocalServer server;
    server.routes().Get("/ok", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("hola", "text/plain");
    });
    server.routes().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("no", "text/plain");
    });
    server.routes().Get("/big", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(1000, 'x'), "application/octet-stream");
    });

    const auto ok = http::fetch(get(server.url("/ok")));
    ASSERT_TRUE(ok) << ok.error().text;
    EXPECT_EQ(ok->head.status, 200);
    EXPECT_EQ(ok->head.content_type, "text/plain");
    EXPECT_EQ(ok->body, "hola");

    // A refusal is still an answer: what it means is the caller's to say.
    const auto missing = http::fetch(get(server.url("/missing")));
    ASSERT_TRUE(missing) << missing.error().text;
    EXPECT_EQ(missing->head.status, 404);
    EXPECT_FALSE(http::is_success(missing->head.status));
    EXPECT_EQ(missing->body, "no");

    http::Request bounded = get(server.url("/big"));
    bounded.max_body_bytes = 100;
    const auto big = http::fetch(bounded);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().kind, http::FailureKind::too_large);

    StopFlag stop;
    stop.set();
    http::Request stopped = get(server.url("/ok"));
    stopped.stop = &stop;
    const auto ended = http::fetch(stopped);
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error().kind, http::FailureKind::stopped);
}

// Redirects are followed by hand: every address is checked before it is reached, a POST
// answered with "see other" becomes a GET, and the key never follows to another origin.
TEST(Http, RedirectsAreCheckedAndKeepTheKeyAtHome)
{
    LocalServer server;
    LocalServer elsewhere;
    server.routes().Post("/create", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(server.url("/result"), 303);
    });
    server.routes().Get("/result", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("hecho", "text/plain");
    });
    server.routes().Get("/away", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(elsewhere.url("/file"), 302);
    });
    server.routes().Get("/forbidden", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(elsewhere.url("/secret"), 302);
    });
    elsewhere.routes().Get("/file", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("audio", "audio/mpeg");
    });

    http::Request create = get(server.url("/create"));
    create.post_body = "{}";
    create.headers = {"Authorization: Bearer clave", "Content-Type: application/json"};
    const auto created = http::fetch(create);
    ASSERT_TRUE(created) << created.error().text;
    EXPECT_EQ(created->body, "hecho");

    http::Request away = get(server.url("/away"));
    away.headers = {"Authorization: Bearer clave"};
    const auto fetched = http::fetch(away);
    ASSERT_TRUE(fetched) << fetched.error().text;
    EXPECT_EQ(fetched->body, "audio");

    http::Request ruled = get(server.url("/forbidden"));
    ruled.address_rule = [](const std::string& url) -> Status {
        if (url.ends_with("/secret")) return fail(std::string("dirección no permitida"));
        return {};
    };
    const auto refused = http::fetch(ruled);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, http::FailureKind::other);
    EXPECT_EQ(refused.error().text, "dirección no permitida");

    const auto at_home = server.seen();
    ASSERT_EQ(at_home.size(), 4u);
    EXPECT_EQ(at_home[0].method, "POST");
    EXPECT_EQ(at_home[1].method, "GET");
    EXPECT_EQ(at_home[1].path, "/result");
    EXPECT_EQ(at_home[1].authorization, "Bearer clave");  // the same origin keeps it
    const auto away_seen = elsewhere.seen();
    ASSERT_EQ(away_seen.size(), 1u);  // "/secret" never reached
    EXPECT_EQ(away_seen[0].path, "/file");
    EXPECT_EQ(away_seen[0].authorization, "");
}

}  // namespace
}  // namespace morvesk
