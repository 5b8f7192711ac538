// Reading service answers: CPU time per MiB for answers of 0.5 to 8 MiB in shapes that
// stress the reader differently. The figure per MiB should stay flat as the size grows.
#include <cstdio>
#include <string>
#include <vector>

#include "bench_util.h"
#include "engine/service/json_fields.h"

namespace {

// Repeats `piece` (separated by commas) inside `open`/`close` up to about `bytes`.
std::string answer(std::size_t bytes, const std::string& open, const std::string& piece, const std::string& close)
{
    // The first piece goes in whatever the size, so the text is complete even for a tiny `bytes`;
    // only then can it come out longer than asked.
    std::string text = open + piece;
    // A piece is added only if it, its comma and the closing text still fit. For 10 bytes of "{}"
    // in brackets the text grows from 3 to 6 to 9 characters, and the bracket makes 10.
    while (text.size() + piece.size() + 1 + close.size() <= bytes) {
        text += ',';
        text += piece;
    }
    return text + close;
}

// Two levels give {"a":{"a":1}}; zero levels give a bare 1.
std::string nested_object(int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i) {
        text += R"({"a":)";
    }
    text += "1";
    text.append(levels, '}');
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 5;
    // Arguments are read as flag and value pairs; a last flag with no value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--rounds") rounds = std::stoi(argv[i + 1]);
    }
    const struct {
        const char* name;
        std::string open, piece, close;
    } shapes[] = {
        {"[{},{},...]", "[", "{}", "]"},
        {"sunoData of records", R"({"data":{"response":{"sunoData":[)",
         R"({"id":"a1b2c3","audioUrl":"https://cdn.example.com/a1b2c3.mp3","title":"Fuego Neón","duration":182.4})",
         "]}}}"},
        {"objects 100 deep", "[", nested_object(100), "]"},
        {"numbers", "[", "1234567.25", "]"},
    };
    const double sizes_mib[] = {0.5, 1, 2, 4, 8};

    std::printf("%-22s %8s %12s %12s\n", "shape", "MiB", "ms (median)", "ms per MiB");
    for (const auto& shape : shapes) {
        for (const double mib : sizes_mib) {
            // Built outside the timed rounds, so every round of a size reads the same text and
            // none pays for making it.
            const std::string text =
                answer(static_cast<std::size_t>(mib * (1 << 20)), shape.open, shape.piece, shape.close);
            std::vector<double> times;
            for (int round = 0; round < rounds; ++round) {
                const bench::Cpu before = bench::thread_cpu();
                const morvesk::Result<nlohmann::json> parsed = morvesk::parse_json(text);
                // The time is taken while `parsed` is still alive, so freeing the parsed tree is
                // not in the figure.
                times.push_back((bench::thread_cpu() - before).total_ms());
                if (!parsed) {
                    std::fprintf(stderr, "%s refused: %s\n", shape.name, parsed.error().c_str());
                    return 1;
                }
            }
            const double ms = bench::median(times);
            std::printf("%-22s %8.1f %12.1f %12.1f\n", shape.name, mib, ms, ms / mib);
        }
    }
    return 0;
}
