/*
 * Turns the parsed answer into a list of words with start times, tolerating odd entries but not a
 * failed answer. The envelope is checked first, then entries are filtered one by one, so one
 * malformed word costs only itself.
 */
#include "engine/service/timed_lyrics_answer.h"

#include <limits>

#include "engine/service/json_fields.h"

namespace morvesk {
namespace {

// The camel spelling wins when it holds a number; a null or string there falls through to the
// snake one.
double seconds_in(const nlohmann::json& word, const char* camel, const char* snake)
{
    for (const char* name : {camel, snake}) {
        const auto found = word.find(name);
        if (found != word.end() && found->is_number()) return found->get<double>();
    }
    return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

Result<std::vector<TimedWord>> read_timed_words(const nlohmann::json& answer)
{
    if (!answer.is_object()) return fail("la respuesta no es un objeto JSON");
    if (const auto code = answer.find("code"); code != answer.end() && code->is_number_integer() &&
                                               code->get<long long>() != 200) {
        return fail("el servicio respondió con el código " + std::to_string(code->get<long long>()));
    }
    const nlohmann::json* data = object_member(answer, "data");
    if (data == nullptr) return fail("la respuesta no trae datos");

    std::vector<TimedWord> words;
    const nlohmann::json* list = present_member(*data, "alignedWords");
    if (list == nullptr) list = present_member(*data, "aligned_words");
    // A list of another type counts as no words, which is a success, not a failure.
    if (list == nullptr || !list->is_array()) return words;
    for (const nlohmann::json& word : *list) {
        // Only kept words count towards the limit; skipped entries do not.
        if (words.size() == MAX_TIMED_WORDS) break;
        if (!word.is_object()) continue;
        const auto text = word.find("word");
        if (text == word.end() || !text->is_string()) continue;
        words.push_back({text->get<std::string>(), seconds_in(word, "startS", "start_s")});
    }
    return words;
}

}  // namespace morvesk
