/*
 * Hands raw credential bytes in UTF-8 and in UTF-16LE to the same decoder and compares each result
 * with the expected key. The bytes are built by the two helpers, so the tests need no real
 * credential store.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "state/credential_blob.h"

namespace {

std::vector<unsigned char> utf16le(const std::u16string& text, bool with_terminator = false)
{
    std::vector<unsigned char> bytes;
    for (char16_t unit : text) {
        // Low byte first whatever the machine's own order: ñ is U+00F1 and becomes F1 00.
        bytes.push_back(static_cast<unsigned char>(unit & 0xff));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    if (with_terminator)
        bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

std::vector<unsigned char> utf8(const std::string& text)
{
    return {text.begin(), text.end()};
}

}  // namespace

TEST(CredentialBlob, ReadsTheProgramsUtf8AndHandStoredUtf16)
{
    // Length alone cannot settle the encoding: "abcdef" is six bytes, which would also fit three
    // UTF-16 units. The terminator row goes in as eight bytes and must come out as three
    // characters.
    const struct {
        const char* what;
        std::vector<unsigned char> blob;
        std::u16string key;
    } cases[] = {
        {"UTF-8, as the program writes it", utf8("sk-live-0123abcd"), u"sk-live-0123abcd"},
        {"UTF-8 of even length", utf8("abcdef"), u"abcdef"},
        {"UTF-8 with an accent", utf8("clave-\xc3\xb1" "a"), u"clave-ña"},
        {"UTF-16LE, as cmdkey stores it", utf16le(u"sk-live-0123abcd"), u"sk-live-0123abcd"},
        {"UTF-16LE with its terminator", utf16le(u"key", true), u"key"},
        {"UTF-16LE with an accent", utf16le(u"clave-ña"), u"clave-ña"},
        {"empty", {}, u""},
    };
    for (const auto& c : cases) {
        const QString key = morvesk::state::key_from_credential_blob(c.blob.data(), c.blob.size());
        EXPECT_EQ(key.toStdU16String(), c.key) << c.what;
    }
}
