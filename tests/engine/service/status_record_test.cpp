/*
 * Feeds JSON text to the reader of status answers and checks which members count as present, which
 * status name is chosen and which audio versions are kept. A record is parsed, passed through
 * read_status_record and then given to status_name or audio_urls, with no server or file involved.
 * Misshapen records stand beside good ones in the tables, because the reader must yield an empty
 * result for them instead of throwing.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/service/json_fields.h"
#include "engine/service/status_record.h"

namespace morvesk {
namespace {

using nlohmann::json;

// Only the value itself is judged, not what it contains: [0] and {"a": null} are present although
// their contents would count as missing. So is -1, since zero is the one number treated as
// missing.
TEST(StatusRecord, MissingMeansAbsentNullFalseZeroOrEmpty)
{
    const json holder = json::parse(R"({"null": null, "false": false, "zero": 0, "zero_float": 0.0,
        "empty_text": "", "empty_list": [], "empty_object": {}, "true": true, "one": 1, "minus": -1,
        "text": "x", "list": [0], "object": {"a": null}})");
    for (const char* name : {"absent", "null", "false", "zero", "zero_float", "empty_text", "empty_list",
                             "empty_object"}) {
        EXPECT_EQ(present_member(holder, name), nullptr) << name;
    }
    for (const char* name : {"true", "one", "minus", "text", "list", "object"}) {
        EXPECT_NE(present_member(holder, name), nullptr) << name;
    }
}

TEST(StatusRecord, StatusName)
{
    // The record, its data and the response inside data are tried in that order; the first present
    // status wins and is put in capitals. With null outside and 0 in data, both count as missing,
    // so text_success from the response gives TEXT_SUCCESS. A response beside data, not inside it,
    // is not looked at.
    const struct {
        const char* record;
        std::string expected;
    } cases[] = {
        {R"({"status": "success"})", "SUCCESS"},
        {R"({"data": {"status": "pending", "response": {"status": "SUCCESS"}}})", "PENDING"},
        {R"({"status": "", "data": {"status": "success"}})", "SUCCESS"},
        {R"({"status": null, "data": {"status": 0, "response": {"status": "text_success"}}})", "TEXT_SUCCESS"},
        {R"({"status": 5})", "5"},
        {R"({"data": "SUCCESS", "response": {"status": "SUCCESS"}})", ""},
        {R"({"data": {"response": ["SUCCESS"]}})", ""},
        {R"({})", ""},
        {R"(["SUCCESS"])", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(status_name(read_status_record(json::parse(c.record))), c.expected) << c.record;
    }
}

TEST(StatusRecord, AudioUrls)
{
    using Urls = std::vector<std::string>;
    // Addresses come out from the outermost level inwards and then in list order, and a repeat
    // keeps its first place and spelling. In the last case %2d is a hyphen and %41 is A, so
    // a%2db%41.mp3 and a-bA.mp3 are one address, while A-bA.mp3 is another.
    const struct {
        const char* record;
        Urls expected;
    } cases[] = {
        {R"({"data": {"response": {"sunoData": [{"audioUrl": "u1"}, {"audioUrl": "u2"}, {"audioUrl": "u1"},
            "u9", {"audioUrl": ""}]}}})",
         {"u1", "u2"}},
        {R"({"audioUrl": "u0", "data": {"response": {"sunoData": [{"audioUrl": "u0"}, {"audioUrl": "u3"}]}}})",
         {"u0", "u3"}},
        {R"({"audioUrl": "a", "data": {"audioUrl": "b", "response": {"audioUrl": "c",
            "sunoData": [{"audioUrl": "d"}]}}})",
         {"a", "b", "c", "d"}},
        {R"({"audioUrl": 5, "data": {"audioUrl": ["x"], "response": {"sunoData": [{"audioUrl": true}]}}})", {}},
        {R"({"data": {"response": {"sunoData": {"audioUrl": "z"}}}})", {}},
        {R"({"sunoData": [{"audioUrl": "z"}], "response": {"audioUrl": "y"}})", {}},
        {R"({"data": {"response": {"sunoData": [{"streamAudioUrl": "s1", "audioUrl": null}]}}})", {}},
        {R"({"data": null})", {}},
        {R"([{"audioUrl": "z"}])", {}},
        // One recording written in other letter cases or escapes; the path's case counts.
        {R"({"data": {"response": {"sunoData": [{"audioUrl": "https://Cdn.Example.COM/a%2db%41.mp3"},
            {"audioUrl": "HTTPS://cdn.example.com/a-bA.mp3"}, {"audioUrl": "https://cdn.example.com/a%2Db%41.mp3"},
            {"audioUrl": "https://cdn.example.com/A-bA.mp3"}, {"audioUrl": "https://cdn.example.com/a%2fb"},
            {"audioUrl": "https://cdn.example.com/a%2Fb"}]}}})",
         {"https://Cdn.Example.COM/a%2db%41.mp3", "https://cdn.example.com/A-bA.mp3", "https://cdn.example.com/a%2fb"}},
    };
    for (const auto& c : cases) {
        Urls urls;
        for (const AudioVersion& version : audio_urls(read_status_record(json::parse(c.record))).kept) {
            urls.push_back(version.url);
        }
        EXPECT_EQ(urls, c.expected) << c.record;
    }
}

// The id is read from the object that holds the address. A number becomes text, 77 giving "77",
// and an object counts as no id.
TEST(StatusRecord, EachVersionCarriesTheClipIdBesideItsAddress)
{
    const json record = json::parse(R"({"audioUrl": "u0", "id": "record", "data": {"response": {"sunoData": [
        {"id": "c1", "audioUrl": "u1"}, {"audioUrl": "u2"}, {"id": 77, "audioUrl": "u3"},
        {"id": {"x": 1}, "audioUrl": "u4"}, {"id": "c5", "audioUrl": "u1"}]}}})");

    const AudioVersions versions = audio_urls(read_status_record(record));

    const std::vector<AudioVersion> expected{{"u0", "record"}, {"u1", "c1"}, {"u2", ""}, {"u3", "77"}, {"u4", ""}};
    EXPECT_EQ(versions.kept, expected);
    // The second u1, with id c5, was dropped as a repeat and c1 stayed; repeats do not count as
    // ignored.
    EXPECT_EQ(versions.ignored, 0u);
    EXPECT_EQ(versions.kept[1].key(), "c1");
    EXPECT_EQ(versions.kept[2].key(), "u2") << "without a clip id the address names the version";

    // One id on two versions (also written otherwise) names neither; a third keeps its own.
    const json shared = json::parse(R"({"data": {"response": {"sunoData": [
        {"id": "c", "audioUrl": "u1"}, {"id": "c", "audioUrl": "u2"}, {"id": "d", "audioUrl": "u3"},
        {"id": "e%41", "audioUrl": "u4"}, {"id": "eA", "audioUrl": "u5"}]}}})");
    // Both holders of "c" lose it, and so do "e%41" and "eA", which are equal once unescaped. The
    // versions themselves stay, and their keys fall back to the addresses.
    const std::vector<AudioVersion> apart{{"u1", ""}, {"u2", ""}, {"u3", "d"}, {"u4", ""}, {"u5", ""}};
    EXPECT_EQ(audio_urls(read_status_record(shared)).kept, apart);
}

// The service gives two versions; thousands would make as many folders and downloads.
TEST(StatusRecord, VersionsPastTheCapAreCountedNotKept)
{
    // Ignored counts distinct addresses past the tenth: 100,000 listed twice give 10 kept and
    // 99,990 ignored, not 199,990.
    const struct {
        std::size_t distinct;
        std::size_t repeats;  // each address listed this many times
        std::size_t kept;
        std::size_t ignored;
    } cases[] = {{2, 1, 2, 0}, {10, 3, 10, 0}, {11, 1, 10, 1}, {100'000, 2, 10, 99'990}};
    for (const auto& c : cases) {
        json songs = json::array();
        // Repeats the whole list instead of each entry, so a duplicate comes long after its first
        // appearance and cannot be caught by comparing neighbours.
        for (std::size_t repeat = 0; repeat < c.repeats; ++repeat) {
            for (std::size_t i = 0; i < c.distinct; ++i) {
                songs.push_back({{"id", "c" + std::to_string(i)}, {"audioUrl", "u" + std::to_string(i)}});
            }
        }
        const json record{{"data", {{"response", {{"sunoData", songs}}}}}};

        const AudioVersions versions = audio_urls(read_status_record(record));

        // Must stop here on a mismatch, as back() below needs a version to exist.
        ASSERT_EQ(versions.kept.size(), c.kept) << c.distinct;
        EXPECT_EQ(versions.ignored, c.ignored) << c.distinct;
        // The first ones listed are kept, so with ten the last is u9.
        EXPECT_EQ(versions.kept.back().url, "u" + std::to_string(c.kept - 1));
    }
}

}  // namespace
}  // namespace morvesk
