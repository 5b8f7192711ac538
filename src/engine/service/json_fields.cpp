/*
 * Turns the text of a service answer into a JSON value and looks members up in it. parse_json
 * refuses NULs and blank text, has common writer faults repaired, then runs the SAX parser with a
 * ScreenedBuilder: each event passes the Screen, which bounds the depth and records the problem,
 * before the Builder stores it. Both keep state between events, so one reader serves one parse.
 * The lookup functions return pointers into the value they were given, which must outlive them.
 */
#include "engine/service/json_fields.h"

#include "engine/service/json_repair.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace morvesk {
namespace {

// Deeper answers are refused: reading them back (dump, comparisons) recurses per level.
constexpr int MAX_JSON_DEPTH = 128;

using json = nlohmann::json;

// Bounds the nesting and finds what is wrong and where, without ever keeping the answer's
// bytes (the parser's own message quotes them,
// and an answer may echo the request's Authorization header).
class Screen {
public:
    bool null() { return value(); }
    bool boolean(bool) { return value(); }
    bool number_integer(json::number_integer_t) { return value(); }
    bool number_unsigned(json::number_unsigned_t) { return value(); }
    bool number_float(json::number_float_t, const std::string&) { return value(); }
    bool string(std::string&) { return value(); }
    bool binary(json::binary_t&) { return value(); }
    bool start_object(std::size_t) { return open(); }
    bool key(std::string&) { return true; }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t position, const std::string&, const json::exception& failure)
    {
        const std::string where = " en el byte " + std::to_string(position);
        // Tested first, because a fault after a finished top-level value is about the surplus: in
        // "{} x" the object has already closed when the x is met.
        if (whole_value_read_) {
            problem = "contenido de más tras el valor," + where;
        } else if (failure.id == 406) {
            // The library's id 406 marks a number too large for a double, such as 1e999.
            problem = "número fuera de rango" + where;
        } else {
            problem = "error de sintaxis" + where;
        }
        // sax_parse hands this result on, so true here would make a failed parse pass for a
        // success.
        return false;
    }

    std::string problem;

private:
    bool value()
    {
        // Only a value at depth 0 completes the text: in [1] the 1 arrives at depth 1 and leaves
        // the flag alone, and the closing bracket sets it.
        whole_value_read_ = whole_value_read_ || depth_ == 0;
        return true;
    }
    bool open()
    {
        // Level 128 passes and level 129 ends the parse. No parse_error follows a refusal by the
        // handler, so the problem is recorded here.
        if (++depth_ > MAX_JSON_DEPTH) {
            problem = "más de " + std::to_string(MAX_JSON_DEPTH) + " niveles de anidamiento";
            return false;
        }
        return true;
    }
    bool close()
    {
        // Lowered first, so that the closed container counts as a value at its parent's level.
        --depth_;
        return value();
    }

    int depth_ = 0;
    bool whole_value_read_ = false;
};

// Builds the value as the screen lets it through. A number under "taskId" becomes the text the
// service wrote: a task id is compared as text, and a number past 64 bits or written
// as 1e2 would not come back the same from a double.
class Builder {
public:
    bool null() { return put(nullptr); }
    bool boolean(bool value) { return put(value); }
    bool number_integer(json::number_integer_t value) { return number(value, std::to_string(value)); }
    bool number_unsigned(json::number_unsigned_t value) { return number(value, std::to_string(value)); }
    bool number_float(json::number_float_t value, const std::string& text) { return number(value, text); }
    bool string(std::string& value) { return put(std::move(value)); }
    bool binary(json::binary_t& value) { return put(std::move(value)); }
    bool start_object(std::size_t) { return open(json::object()); }
    bool key(std::string& name)
    {
        task_id_next_ = name == "taskId";
        // Creates the member as null, or finds the existing one when a key repeats, so the last
        // value of a duplicate key wins.
        member_ = &(*open_.back())[name];
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }

    json root;

private:
    template <typename Number>
    bool number(Number value, const std::string& text)
    {
        if (task_id_next_) {
            return put(text);
        }
        return put(value);
    }
    // Stores the value as the root, at the end of the innermost open array or in the member last
    // named, and returns its address there so that open() can go on filling it.
    json* place(json value)
    {
        // Whatever follows the key uses the flag up, containers included: in {"taskId": [5]} the
        // array clears it and 5 stays a number.
        task_id_next_ = false;
        if (open_.empty()) {
            root = std::move(value);
            return &root;
        }
        if (open_.back()->is_array()) {
            open_.back()->push_back(std::move(value));
            return &open_.back()->back();
        }
        *member_ = std::move(value);
        return member_;
    }
    bool put(json value)
    {
        place(std::move(value));
        return true;
    }
    bool open(json value)
    {
        open_.push_back(place(std::move(value)));
        return true;
    }
    bool close()
    {
        open_.pop_back();
        return true;
    }

    // The containers not yet closed, outermost first. The pointers stay valid because an array
    // grows only while it is the innermost, when none of its elements is open.
    std::vector<json*> open_;
    // Good only from key() to the value that follows it; arrays do not use it.
    json* member_ = nullptr;
    bool task_id_next_ = false;
};

// One reading that screens each event before building with it; what was built is dropped
// when the screen refuses.
class ScreenedBuilder {
public:
    // The order around && matters here and below: a refused event does not reach the builder, and
    // the screen sees a string before the builder moves it away.
    bool null() { return screen.null() && builder.null(); }
    bool boolean(bool value) { return screen.boolean(value) && builder.boolean(value); }
    bool number_integer(json::number_integer_t value)
    {
        return screen.number_integer(value) && builder.number_integer(value);
    }
    bool number_unsigned(json::number_unsigned_t value)
    {
        return screen.number_unsigned(value) && builder.number_unsigned(value);
    }
    bool number_float(json::number_float_t value, const std::string& text)
    {
        return screen.number_float(value, text) && builder.number_float(value, text);
    }
    bool string(std::string& value) { return screen.string(value) && builder.string(value); }
    bool binary(json::binary_t& value) { return screen.binary(value) && builder.binary(value); }
    bool start_object(std::size_t size) { return screen.start_object(size) && builder.start_object(size); }
    bool key(std::string& name) { return screen.key(name) && builder.key(name); }
    bool end_object() { return screen.end_object() && builder.end_object(); }
    bool start_array(std::size_t size) { return screen.start_array(size) && builder.start_array(size); }
    bool end_array() { return screen.end_array() && builder.end_array(); }
    bool parse_error(std::size_t position, const std::string& token, const json::exception& failure)
    {
        return screen.parse_error(position, token, failure);
    }

    Screen screen;
    Builder builder;
};

bool only_white_space(const std::string& text)
{
    // Also true for an empty text. These four are all the white space JSON allows.
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace
bool is_missing(const nlohmann::json* value)
{
    if (value == nullptr || value->is_null()) {
        return true;
    }
    if (value->is_boolean()) {
        return !value->get<bool>();
    }
    if (value->is_number()) {
        // Compared as a double whatever the number's type, so 0, 0.0 and -0.0 are all missing.
        return value->get<double>() == 0.0;
    }
    if (value->is_string() || value->is_array() || value->is_object()) {
        // The library's empty() is false for any string, even "", so the text itself is asked. A
        // container that holds only a null counts as present.
        return value->empty() || (value->is_string() && value->get_ref<const std::string&>().empty());
    }
    return false;
}

// For {"code": 0} this gives nullptr although the member exists; body_code does return that 0.
const nlohmann::json* present_member(const nlohmann::json& value, std::string_view name)
{
    if (!value.is_object()) {
        return nullptr;
    }
    const auto found = value.find(name);
    if (found == value.end() || is_missing(&*found)) {
        return nullptr;
    }
    return &*found;
}

// Unlike present_member, this returns an empty object too.
const nlohmann::json* object_member(const nlohmann::json& value, std::string_view name)
{
    if (!value.is_object()) {
        return nullptr;
    }
    const auto found = value.find(name);
    return found != value.end() && found->is_object() ? &*found : nullptr;
}

Result<nlohmann::json> parse_json(const std::string& text)
{
    // The parser takes a NUL for the end of the text and would read what comes before it
    // as the whole answer.
    std::string problem;
    // Searched in the text as received, before any repair. The position found counts from 0, the
    // message from 1.
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos) {
        problem = "carácter nulo en el byte " + std::to_string(nul + 1);
    } else if (only_white_space(text)) {
        problem = "está vacía";
    } else {
        // A byte position in a refusal counts in the repaired text.
        const std::optional<std::string> repaired = repaired_json_text(text);
        const std::string& readable = repaired ? *repaired : text;
        ScreenedBuilder reader;
        // The parse is strict by default, so anything but white space after the value is a fault.
        // The root is taken only on success; a partial one goes away with the reader.
        if (json::sax_parse(readable, &reader)) {
            return std::move(reader.builder.root);
        }
        problem = reader.screen.problem.empty() ? "error de sintaxis" : reader.screen.problem;
    }
    return fail("la respuesta no es JSON: " + problem);
}

std::optional<long long> body_code(const nlohmann::json& answer)
{
    const auto code = answer.is_object() ? answer.find("code") : answer.end();
    // Unsigned integers pass as well, but 429.0 or the string "429" gives nothing.
    if (!answer.is_object() || code == answer.end() || !code->is_number_integer()) {
        return std::nullopt;
    }
    return code->get<long long>();
}

}  // namespace morvesk
