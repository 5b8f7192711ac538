/*
 * Checks which base address the program accepts from its environment variable and which host names
 * count as this machine. The first test sets the variable for one row at a time, calls
 * choose_api_base_url and compares the chosen address or the refusal. The second calls
 * is_loopback_host directly, the distinction behind the rows where plain http is allowed or
 * refused. The variable belongs to the whole process, so rows must run one after another.
 */
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/service/api_config.h"
#include "engine/service/loopback_host.h"
#include "support/environment.h"

namespace morvesk {
namespace {

// Holds the variable at one value for the length of a scope. The destructor clears it instead of
// putting an earlier value back, so two of these must not overlap: the first to end would clear
// the variable for the other.
class OverrideVariable {
public:
    explicit OverrideVariable(const std::optional<std::string>& value)
    {
        test::set_environment(NAME, value);
    }
    ~OverrideVariable() { test::set_environment(NAME, std::nullopt); }

private:
    static constexpr const char* NAME = "MORVESK_API_BASE_URL";
};

TEST(ApiBaseUrl, OverrideIsTakenOnlyWhereTheKeyMayGo)
{
    // Expected when the variable is unset or empty. It must not be empty itself, because an empty
    // url in this table means a refusal.
    const std::string compiled = MORVESK_DEFAULT_API_BASE_URL;
    // Accepted addresses come back as written except that trailing slashes go, even two in a row;
    // the scheme matches in any case but is not rewritten. The refused http rows include hosts
    // that merely begin with a loopback name, and one with localhost before an @, where it is user
    // information and the real host follows.
    const struct {
        std::optional<std::string> value;
        std::string url;  // empty: refused
    } cases[] = {
        {std::nullopt, compiled},
        {"", compiled},
        {"https://example.com/", "https://example.com"},
        {"HTTPS://api.example.org:8443/base//", "HTTPS://api.example.org:8443/base"},
        {"http://localhost:8080", "http://localhost:8080"},
        {"http://127.0.0.1:9/", "http://127.0.0.1:9"},
        {"http://127.20.30.40", "http://127.20.30.40"},
        {"http://[::1]:8080/", "http://[::1]:8080"},
        // Plain http to another machine.
        {"http://example.com", ""},
        {"http://128.0.0.1", ""},
        {"http://127.0.0.1.example.com/", ""},
        {"http://localhost.example.com", ""},
        {"http://localhost@example.com/", ""},
        {"http://[::2]/", ""},
        // Neither https nor http.
        {"ftp://localhost/", ""},
        {"file:///etc/passwd", ""},
        {"httpss://example.com", ""},
        // Not an address at all.
        {"localhost:8080", ""},
        {"https://", ""},
        {"https:///path", ""},
        {"://example.com", ""},
        {"example.com", ""},
        {" https://example.com", ""},
        {"https://exa mple.com", ""},
        {"https://example.com\r\nX-Injected: 1", ""},
        {"https://[::1", ""},
        {"http://[::1]example.com", ""},
        {"https://[::1]x:443/", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        // Must exist before the choice is made and last until the end of the row, since the
        // variable is read inside the call.
        OverrideVariable variable(c.value);
        const Result<std::string> choice = choose_api_base_url();
        const std::string url = choice ? *choice : std::string();
        const std::string error = choice ? std::string() : choice.error();
        EXPECT_EQ(url, c.url);
        // A refusal always says why, in the program's language, and never falls back.
        EXPECT_EQ(error.empty(), !c.url.empty()) << error;
        if (c.url.empty()) {
            EXPECT_TRUE(error.starts_with("MORVESK_API_BASE_URL ")) << error;
        }
    }
}

TEST(ApiBaseUrl, LoopbackHosts)
{
    const struct {
        std::string host;
        bool loopback;
    } cases[] = {
        {"localhost", true},   {"LocalHost", true},    {"127.0.0.1", true},  {"127.255.255.254", true},
        {"[::1]", true},       {"::1", true},          {"127.0.0.256", false}, {"127.0.0", false},
        {"127.0.0.1.5", false}, {"128.0.0.1", false},  {"0.0.0.0", false},   {"localhost.evil", false},
        {"", false},           {"[::2]", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_loopback_host(c.host, LoopbackForms::exact), c.loopback) << c.host;
    }
}

}  // namespace
}  // namespace morvesk
