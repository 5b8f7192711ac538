// A second program adding rows to an output folder's catalogue and playlist, "NAME 1" to
// "NAME COUNT", then the rows left waiting; it says "done" at the end. With
// MORVESK_KILL_AFTER_WAITING_ROWS=n it kills itself the n-th time waiting rows went into
// a list, before their file is removed; with MORVESK_HOLD_LISTS=1 the lists count as held
// by another program for two of every three rows once they are there (and a program that
// added waiting rows to a list pauses before it removes their file), and are free for
// those left waiting.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/storage/file_layer.h"
#include "engine/storage/list_file.h"
#include "engine/storage/path_text.h"
#include "list_writer_rows.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "Usage: list_writer OUTPUT NAME COUNT\n");
        return 2;
    }
    using namespace morvesk;
    static int kill_at = 0;
    if (const char* at = std::getenv("MORVESK_KILL_AFTER_WAITING_ROWS")) {
        kill_at = std::atoi(at);
        after_waiting_rows_went_in = [] {
            if (--kill_at == 0) {
#ifdef SIGKILL
                std::raise(SIGKILL);
#else
                std::_Exit(137);  // Windows has no SIGKILL: gone at once all the same, as a kill leaves it
#endif
            }
        };
    }
    if (std::getenv("MORVESK_HOLD_LISTS")) {
        // Where another program adding rows meanwhile could do most harm.
        after_waiting_rows_went_in = [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
        // Only a list that is there can be held open.
        files::held_by_another_program = [](const std::filesystem::path& list) {
            static std::atomic<int> calls{0};
            return files::name_type(list) == std::filesystem::file_type::regular && ++calls % 3 != 0;
        };
    }
    const std::filesystem::path output = path_from_utf8(argv[1]);
    const LogSink quiet = [](const std::string&) {};
    bool all_kept = true;
    for (int n = 1; n <= std::atoi(argv[3]); ++n) {
        const std::string title = std::string(argv[2]) + " " + std::to_string(n);
        all_kept = append_to_catalogue(output, test::writer_row(title), quiet).ok() && all_kept;
        all_kept = append_to_playlist(output, test::writer_entry(title), quiet).ok() && all_kept;
    }
    files::held_by_another_program = nullptr;
    add_waiting_catalogue_rows(output, quiet);
    add_waiting_playlist_entries(output, quiet);
    std::printf(all_kept ? "done\n" : "failed\n");
    return all_kept ? 0 : 1;
}
