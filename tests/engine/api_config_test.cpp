/*
 * Checks which addresses may replace the compiled-in service address through an environment
 * variable, and which hosts count as this machine. Each override case sets the variable, asks for
 * the address and compares both the result and whether anything was written to standard error.
 */
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/api_config.h"
#include "support/environment.h"

namespace morvesk {
namespace {

// Holds the variable at one value for the length of a scope; no value means unset. The destructor
// unsets it and does not bring back what was there before.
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

TEST(ApiBaseUrl, OverrideRules)
{
    const std::string compiled = MORVESK_DEFAULT_API_BASE_URL;
    const struct {
        std::optional<std::string> value;
        std::string expected;
        bool warns;
    } cases[] = {
        {std::nullopt, compiled, false},
        {"", compiled, false},
        {"https://example.com/", "https://example.com", false},
        {"HTTPS://api.example.org:8443/base//", "HTTPS://api.example.org:8443/base", false},
        {"http://localhost:8080", "http://localhost:8080", false},
        {"http://127.0.0.1:9/", "http://127.0.0.1:9", false},
        {"http://127.20.30.40", "http://127.20.30.40", false},
        {"http://[::1]:8080/", "http://[::1]:8080", false},
        {"http://example.com", compiled, true},
        {"http://128.0.0.1", compiled, true},
        {"http://127.0.0.1.example.com/", compiled, true},
        {"http://localhost.example.com", compiled, true},
        {"http://localhost@example.com/", compiled, true},
        {"ftp://localhost/", compiled, true},
        {"localhost:8080", compiled, true},
        {"https://", compiled, true},
    };
    for (const auto& c : cases) {
        OverrideVariable variable(c.value);
        // Captured anew for each case, so a warning cannot be credited to the next one.
        testing::internal::CaptureStderr();
        const std::string url = api_base_url();
        const std::string warning = testing::internal::GetCapturedStderr();
        EXPECT_EQ(url, c.expected) << c.value.value_or("(unset)");
        EXPECT_EQ(!warning.empty(), c.warns) << c.value.value_or("(unset)") << ": " << warning;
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
        EXPECT_EQ(is_loopback_host(c.host), c.loopback) << c.host;
    }
}

}  // namespace
}  // namespace morvesk
