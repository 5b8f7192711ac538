// The journal under a large file: a run of two songs against a journal of 10^3 … 10^6
// records left by a program that is gone. The file is read once per run and then only
// what was appended, so the time per record and the memory stay flat as the file grows,
// and the two songs cost the same whatever its size.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_util.h"
#include "engine/storage/journal.h"
#include "support/files.h"
#include "support/temp_dir.h"

int main()
{
    std::printf("%10s %10s %12s %14s %14s %12s\n", "records", "MiB", "claim ms", "two songs ms", "µs per record",
                "peak RSS MiB");
    for (const std::size_t records : {std::size_t{1'000}, std::size_t{10'000}, std::size_t{100'000},
                                      std::size_t{1'000'000}}) {
        morvesk::test::TempDir folder;
        const std::filesystem::path file = folder.path() / "suno-journal.jsonl";
        const std::string text = bench::journal_text(records);
        morvesk::test::write_file(file, text);

        morvesk::Journal journal(file);
        auto start = std::chrono::steady_clock::now();
        const std::size_t claimed = journal.claim_free()->size();
        const double claim_ms = bench::seconds_since(start) * 1000;

        start = std::chrono::steady_clock::now();
        for (const char* id : {"nueva-1", "nueva-2"}) {
            (void)journal.add_submitted(id, "Nueva", folder.path());
            (void)journal.add_saved(id, 1, "clip");
            (void)journal.add_done(id);
        }
        const double songs_ms = bench::seconds_since(start) * 1000;
        if (claimed == 0) {
            std::fprintf(stderr, "nothing claimed from %zu records\n", records);
            return 1;
        }
        std::printf("%10zu %10.1f %12.1f %14.1f %14.3f %12.1f\n", records, text.size() / 1048576.0, claim_ms,
                    songs_ms, claim_ms * 1000 / static_cast<double>(records), bench::peak_rss_kib() / 1024.0);
    }
    return 0;
}
