// Titles end up as file names on every platform, so whatever bytes come in, the stem
// must be safe, short and well formed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/run/composer.h"
#include "engine/text/clean_filename.h"
#include "utf8_check.h"

namespace {

constexpr std::size_t MAX_CODE_POINTS = 90;
constexpr std::string_view FORBIDDEN = "<>:\"/\\|?*";

void check(bool ok)
{
    if (!ok) {
        __builtin_trap();
    }
}

// The Unicode White_Space property.
bool white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Straight from the four steps, for plain ASCII input only. Bytes 0x1C-0x1F are left
// out: some libraries call them white space, the Unicode property does not.
bool ascii_reference(std::string_view input, std::string& out)
{
    std::string folded;
    bool space_pending = false;
    for (const char c : input) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || (byte >= 0x1C && byte <= 0x1F)) {
            return false;
        }
        if (FORBIDDEN.find(c) != std::string_view::npos) {
            continue;
        }
        if (white_space(byte)) {
            space_pending = true;
            continue;
        }
        if (space_pending && !folded.empty()) {
            folded.push_back(' ');
        }
        space_pending = false;
        folded.push_back(c);
    }
    folded.resize(std::min(folded.size(), MAX_CODE_POINTS));
    out = folded.empty() ? "cancion" : folded;
    return true;
}

void check_stem(std::string_view stem)
{
    check(!stem.empty());
    std::vector<char32_t> code_points;
    check(morvesk::fuzz::valid_utf8(stem, &code_points));
    check(code_points.size() <= MAX_CODE_POINTS);
    for (std::size_t i = 0; i < code_points.size(); ++i) {
        const char32_t c = code_points[i];
        check(c > 0x7F || FORBIDDEN.find(static_cast<char>(c)) == std::string_view::npos);
        check(c == U' ' || !white_space(c));
        if (c == U' ') {
            check(i != 0);
            check(code_points[i - 1] != U' ');
            // Cutting at 90 may leave the space that stood before the 91st character.
            check(i + 1 < code_points.size() || code_points.size() == MAX_CODE_POINTS);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);
    const std::string stem = morvesk::clean_filename(input);
    check_stem(stem);

    std::string expected;
    if (ascii_reference(input, expected)) {
        check(stem == expected);
    }

    // Well-formed text gains no replacement characters.
    std::vector<char32_t> input_points;
    if (morvesk::fuzz::valid_utf8(input, &input_points) &&
        std::find(input_points.begin(), input_points.end(), 0xFFFD) == input_points.end()) {
        check(stem.find("\xEF\xBF\xBD") == std::string::npos);
    }

    // A clean stem stays as it is; one cut after a space only loses that space.
    const std::string again = morvesk::clean_filename(stem);
    if (stem.back() == ' ') {
        check(again == stem.substr(0, stem.size() - 1));
    } else {
        check(again == stem);
    }
    return 0;
}
