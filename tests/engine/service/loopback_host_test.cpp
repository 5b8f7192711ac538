#include <gtest/gtest.h>

#include "engine/service/loopback_host.h"

namespace morvesk {
namespace {

// The key's rule and the proxy's differ only where a resolver might read a short address
// as this computer: the key never travels in clear on such a guess, and nothing on this
// computer is sent to a proxy.
TEST(LoopbackHost, TheTwoFormsDifferOnlyOnShortAddresses)
{
    const struct {
        const char* host;
        bool exact;
        bool short_too;
    } cases[] = {
        {"localhost", true, true},    {"LocalHost", true, true},          {"[::1]", true, true},
        {"::1", true, true},          {"127.0.0.1", true, true},          {"127.255.255.254", true, true},
        {"127.1", false, true},       {"127.0.1", false, true},           {"127.0.0.1.5", false, true},
        {"128.0.0.1", false, false},  {"127.example.com", false, false},  {"localhost.evil", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_loopback_host(c.host, LoopbackForms::exact), c.exact) << c.host;
        EXPECT_EQ(is_loopback_host(c.host, LoopbackForms::short_too), c.short_too) << c.host;
    }
}

}  // namespace
}  // namespace morvesk
