/*
 * Feeds complete answer texts to parse_json and compares both outcomes of the Result it returns:
 * the parsed value or the Spanish refusal message. The first test is a table whose rows hold
 * either an expected value with an empty error, or nullopt with the exact message. It pins byte
 * positions, the nesting limit and the replacements made in odd but accepted input, so a change to
 * one of these in the parser shows up as a failing row. The second test checks what a refusal must
 * leave out of its message.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/service/json_fields.h"

namespace morvesk {
namespace {

using namespace std::string_literals;
using nlohmann::json;

// The argument is the nesting depth itself: nested(2) gives "[[]]". Zero gives an empty text,
// which is not JSON.
std::string nested(int levels)
{
    return std::string(levels, '[') + std::string(levels, ']');
}

TEST(AnswerJson, OnlyOneWholeValueIsJson)
{
    // Byte positions count from 1: a NUL after the seven bytes of {"a":1} is byte 8, and an answer
    // cut after 16 bytes fails at byte 17, one past its end. Rows with a NUL need the `s` suffix,
    // which keeps the literal's full length; built from a plain character pointer, the string
    // would end at the NUL and lose what the row is about.
    const struct {
        const char* name;
        std::string text;
        std::optional<json> value;  // nullopt: refused with `error`
        std::string error;
    } cases[] = {
        {"object", R"({"a":1})", json{{"a", 1}}, ""},
        {"white space around", " \t\r\n{\"a\":1}\n ", json{{"a", 1}}, ""},
        {"bare text", R"("ok")", json("ok"), ""},
        {"task id numbers kept as written", R"({"taskId":1.50,"n":1.50,"data":{"taskId":1e2}})",
         json{{"taskId", "1.50"}, {"n", 1.5}, {"data", {{"taskId", "1e2"}}}}, ""},
        {"task id that is no number", R"({"taskId":[1e2],"x":{"taskId":null}})",
         json{{"taskId", {100.0}}, {"x", {{"taskId", nullptr}}}}, ""},
        {"repeated member", R"({"a":1,"a":[2]})", json{{"a", {2}}}, ""},
        {"128 levels", nested(128), json::parse(nested(128)), ""},
        {"NUL then a second object", "{\"a\":1}\0{\"b\":2}"s, std::nullopt,
         "la respuesta no es JSON: carácter nulo en el byte 8"},
        {"NUL at the end", "{\"a\":1}\0"s, std::nullopt, "la respuesta no es JSON: carácter nulo en el byte 8"},
        {"NUL inside text", "{\"a\":\"x\0y\"}"s, std::nullopt, "la respuesta no es JSON: carácter nulo en el byte 8"},
        {"second object", R"({"a":1} {"b":2})", std::nullopt,
         "la respuesta no es JSON: contenido de más tras el valor, en el byte 9"},
        {"garbage after", R"({"a":1}x)", std::nullopt,
         "la respuesta no es JSON: contenido de más tras el valor, en el byte 8"},
        {"empty", "", std::nullopt, "la respuesta no es JSON: está vacía"},
        {"only white space", " \n ", std::nullopt, "la respuesta no es JSON: está vacía"},
        {"HTML page", "<html>maintenance</html>", std::nullopt, "la respuesta no es JSON: error de sintaxis en el byte 1"},
        {"cut off", R"({"data":{"taskId)", std::nullopt, "la respuesta no es JSON: error de sintaxis en el byte 17"},
        {"129 levels", nested(129), std::nullopt, "la respuesta no es JSON: más de 128 niveles de anidamiento"},
        {"deep and long", R"({"status":)" + nested(100'000) + "}", std::nullopt,
         "la respuesta no es JSON: más de 128 niveles de anidamiento"},
        {"number out of range", R"({"n":1e99999})", std::nullopt,
         "la respuesta no es JSON: número fuera de rango en el byte 12"},
        // What common writers produce: read, with U+FFFD and null in its place.
        {"lone surrogates", R"(["\ud83d","\udc00x","\ud83d\ud83d\ude00","\\ud83d"])",
         json{"\uFFFD", "\uFFFDx", "\uFFFD\U0001F600", "\\ud83d"}, ""},
        {"bytes that are no UTF-8", "[\"a\xFF\", \"\xC3\", \"\xED\xA0\x80\", \"\xC3\xB1\"]",
         json{"a\uFFFD", "\uFFFD", "\uFFFD\uFFFD\uFFFD", "\u00F1"}, ""},
        {"not a number", R"({"a":NaN,"b":[Infinity, -Infinity],"c":"NaN"})",
         json{{"a", nullptr}, {"b", {nullptr, nullptr}}, {"c", "NaN"}}, ""},
        {"NaN where no value stands", R"({NaN:1})", std::nullopt, "la respuesta no es JSON: error de sintaxis en el byte 2"},
        {"NaN glued to more", R"([NaNa])", std::nullopt, "la respuesta no es JSON: error de sintaxis en el byte 2"},
        {"bad escape still refused", R"(["\ud83"])", std::nullopt, "la respuesta no es JSON: error de sintaxis en el byte 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<json> parsed = parse_json(c.text);

        // A refusal becomes nullopt and not a JSON null, so the two stay distinguishable in the
        // comparison.
        const std::optional<json> value = parsed ? std::optional<json>(*parsed) : std::nullopt;
        const std::string error = parsed ? std::string() : parsed.error();

        EXPECT_EQ(value, c.value);
        EXPECT_EQ(error, c.error);
    }
}

// A service that echoes the request's headers inside a broken answer must not get them
// into the log through the parser's message.
TEST(AnswerJson, RefusalNeverQuotesTheAnswer)
{
    const std::string secret = "Authorization: Bearer sk-echoed-secret";
    // The five texts break at different stages: inside a string left open, at a bare word where a
    // value belongs, after a complete value, right behind an overlong number, and at the very
    // first byte.
    const std::string answers[] = {
        "{\"echo\":\"" + secret,
        "{\"echo\":" + secret + "}",
        "{\"echo\":\"x\"}" + secret,
        "{\"n\":1e99999" + secret + "}",
        secret,
    };
    for (const std::string& answer : answers) {
        SCOPED_TRACE(answer);
        const Result<json> parsed = parse_json(answer);

        EXPECT_FALSE(parsed.ok());
        const std::string error = parsed ? std::string() : parsed.error();

        EXPECT_TRUE(error.starts_with("la respuesta no es JSON: ")) << error;
        // The lone quote mark catches quoting as such: nlohmann's own syntax errors put the last
        // token read between such marks, so passing its message on would fail here.
        for (const char* part : {"Authorization", "Bearer", "sk-echoed", "echo", "'"}) {
            EXPECT_EQ(error.find(part), std::string::npos) << error;
        }
    }
}

}  // namespace
}  // namespace morvesk
