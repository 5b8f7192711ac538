/*
 * Checks that a key with control characters is judged invalid and that SunoClient leaves it out of
 * its headers. A line break in a key would otherwise end the Authorization header and start
 * another one.
 */
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "engine/service/api_key.h"
#include "engine/service/suno_client.h"

namespace morvesk {
namespace {

using namespace std::string_literals;

TEST(ApiKey, ControlCharactersAnywhereMakeTheKeyInvalid)
{
    // Literals such as "ab\x7f" "cd" are split because a hex escape takes in all hex digits that
    // follow, and c and d are hex digits.
    const struct {
        std::string key;
        bool valid;
    } cases[] = {
        {"sk-abc123_XYZ.456", true},
        {"clave con espacios", true},
        {"ñandú-€-✓", true},
        {"tab\tinside", false},
        {"abc\r\nX-Injected: 1", false},
        {"abc\nX-Injected: 1", false},
        {"abc\r", false},
        {"\nabc", false},
        {"ab\0cd"s, false},
        {"ab\x7f" "cd", false},
        {"ab\x1b[2Jcd", false},
        {"ab\xc2\x85" "cd", false},  // U+0085, next line
        {"ab\xc2\x9f" "cd", false},
        {"ab\xc2\xa0" "cd", true},   // U+00A0 is a space, not a control
    };
    for (const auto& c : cases) {
        // Prints the key with its control characters escaped, so a failure stays readable.
        EXPECT_EQ(api_key_is_valid(c.key), c.valid) << testing::PrintToString(c.key);
    }
}

TEST(ApiKey, ClientNeverPutsAnInvalidKeyInAHeader)
{
    for (const std::string& key : {"abc\r\nX-Injected: 1"s, "abc\0def"s, "abc\x7f"s}) {
        // No request is sent; the address only completes the constructor's arguments.
        const SunoClient client(key, [](const std::string&) {}, "http://127.0.0.1:9");
        const auto headers = client.headers();
        EXPECT_TRUE(std::none_of(headers.begin(), headers.end(),
                                 [](const std::string& h) { return h.starts_with("Authorization"); }))
            << testing::PrintToString(key);
    }
    const SunoClient client("good-key", [](const std::string&) {}, "http://127.0.0.1:9");
    EXPECT_EQ(client.headers().front(), "Authorization: Bearer good-key");
}

}  // namespace
}  // namespace morvesk
