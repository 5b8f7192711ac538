#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/service/json_fields.h"
#include "engine/service/music_api.h"

namespace morvesk {
namespace {

using nlohmann::json;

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
        EXPECT_EQ(SunoClient::status_name(json::parse(c.record)), c.expected) << c.record;
    }
}

TEST(StatusRecord, AudioUrls)
{
    using Urls = std::vector<std::string>;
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
        {R"({"data": null})", {}},
        {R"([{"audioUrl": "z"}])", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SunoClient::audio_urls(json::parse(c.record)), c.expected) << c.record;
    }
}

}  // namespace
}  // namespace morvesk
