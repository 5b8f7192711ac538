// Rows waiting for a list another program holds (a spreadsheet with the catalogue open on
// Windows): each goes in once, whatever program adds it and wherever one was killed.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/storage/catalogue.h"
#include "engine/storage/file_layer.h"
#include "engine/storage/list_file.h"
#include "engine/storage/path_text.h"
#include "engine/storage/playlist.h"
#include "storage/list_writer_rows.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace morvesk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The headers are spelled out byte for byte, byte order mark and CRLF included. Where the programs
// start with an empty folder, a list they create has to begin with exactly these bytes.
const std::string CATALOGUE_HEADER =
    "\xEF\xBB\xBF"
    "fecha;título;versión;archivo;duración;estilo;prompt;modelo;tarea;clip\r\n";
const std::string PLAYLIST_HEADER = "#EXTM3U\r\n";

// Goes through the same writer_row as the child program, so the bytes looked for are the ones it
// adds. The prompt has a line end inside its quoted cell, so one row spans more than one line of
// text, and code that splits the list at line ends would cut it in two.
std::string row(const std::string& title)
{
    return catalogue_line(test::writer_row(title));
}

std::string entry(const std::string& title)
{
    return playlist_entry(test::writer_entry(title));
}

// Takes out each CR wherever it stands, not just those before an LF.
std::string bare_lf(std::string text)
{
    std::erase(text, '\r');
    return text;
}

// Moves on by one byte after a match, so overlapping matches count too: "aa" is found twice in
// "aaa".
std::size_t count_of(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Has the signature of the files::held_by_another_program hook and says yes for whatever path it
// is asked about, so a list counts as held for the whole of a call.
bool held(const fs::path&)
{
    return true;
}

// What a program killed after its waiting rows went into the list leaves (the list holds
// them, their file too), with rows kept or cut short since: each row goes in once, and a
// row cut short not at all.
TEST(WaitingRows, ARowTheListHoldsAlreadyGoesInNoMore)
{
    // Same title and length as the plain "Amor" entry but another file, so the two differ only
    // after the first line. An entry must be known by all its text: going by the first line alone
    // would drop this one as already there.
    ListedFile elsewhere = test::writer_entry("Amor");
    elsewhere.file = fs::path("Version_1") / "Amor (2)_1.mp3";
    const std::string amor_elsewhere = playlist_entry(elsewhere);  // the same first line
    // Each case gives the bytes of the list and of its waiting file, one call, and the bytes both
    // must have afterwards. With Uno, Dos and Tres in the list and Uno, Dos and Cinco waiting,
    // only Cinco goes in. With the list held, Dos and a piece of Tres waiting become Dos and
    // Cuatro: the piece goes before the new row is put on, or the two would run together.
    const struct {
        const char* name;
        const char* list_name;
        std::string list;
        std::string waiting;
        std::function<void(const fs::path& output)> add;
        bool held;
        std::string list_after;
        std::string waiting_after;  // empty: removed
    } cases[] = {
        {"killed once its rows went in, then a row added", CATALOGUE_NAME,
         CATALOGUE_HEADER + row("Uno") + row("Dos") + row("Tres"), row("Uno") + row("Dos"),
         [](const fs::path& output) { (void)append_to_catalogue(output, test::writer_row("Cuatro"), {}); }, false,
         CATALOGUE_HEADER + row("Uno") + row("Dos") + row("Tres") + row("Cuatro"), ""},
        {"and a row kept since", CATALOGUE_NAME, CATALOGUE_HEADER + row("Uno") + row("Dos") + row("Tres"),
         row("Uno") + row("Dos") + row("Cinco"), [](const fs::path& output) { add_waiting_catalogue_rows(output, {}); },
         false, CATALOGUE_HEADER + row("Uno") + row("Dos") + row("Tres") + row("Cinco"), ""},
        {"in a list whose lines end in LF", CATALOGUE_NAME, bare_lf(CATALOGUE_HEADER + row("Uno")),
         row("Uno") + row("Dos"), [](const fs::path& output) { add_waiting_catalogue_rows(output, {}); }, false,
         bare_lf(CATALOGUE_HEADER + row("Uno") + row("Dos")), ""},
        {"nothing waiting but what went in", CATALOGUE_NAME, CATALOGUE_HEADER + row("Uno"), row("Uno"),
         [](const fs::path& output) { add_waiting_catalogue_rows(output, {}); }, false, CATALOGUE_HEADER + row("Uno"),
         ""},
        {"a row cut short while it was kept", CATALOGUE_NAME, CATALOGUE_HEADER + row("Uno"),
         row("Dos") + row("Tres").substr(0, 30),
         [](const fs::path& output) { (void)append_to_catalogue(output, test::writer_row("Cuatro"), {}); }, false,
         CATALOGUE_HEADER + row("Uno") + row("Dos") + row("Cuatro"), ""},
        {"a row cut short, and the list held", CATALOGUE_NAME, CATALOGUE_HEADER + row("Uno"),
         row("Dos") + row("Tres").substr(0, 30),
         [](const fs::path& output) { (void)append_to_catalogue(output, test::writer_row("Cuatro"), {}); }, true,
         CATALOGUE_HEADER + row("Uno"), row("Dos") + row("Cuatro")},
        {"an entry whose first line another one has", PLAYLIST_NAME, PLAYLIST_HEADER + entry("Amor"),
         entry("Amor") + amor_elsewhere, [](const fs::path& output) { add_waiting_playlist_entries(output, {}); },
         false, PLAYLIST_HEADER + entry("Amor") + amor_elsewhere, ""},
        {"a playlist entry cut short", PLAYLIST_NAME, PLAYLIST_HEADER + entry("Uno"),
         entry("Uno") + entry("Dos") + "#EXTINF:61,Tres",
         [](const fs::path& output) { (void)append_to_playlist(output, test::writer_entry("Cuatro"), {}); }, false,
         PLAYLIST_HEADER + entry("Uno") + entry("Dos") + entry("Cuatro"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir output;
        const fs::path list = output.path() / c.list_name;
        test::write_file(list, c.list);
        test::write_file(waiting_rows_file(list), c.waiting);
        // The hook is a global of this process, so it is set only around the call and cleared
        // before the next case.
        files::held_by_another_program = c.held ? &held : nullptr;
        c.add(output.path());
        files::held_by_another_program = nullptr;
        // Compares whole files, so the order of rows and their line ends count too: a list in LF
        // must get its new row in LF.
        EXPECT_EQ(test::read_file(list), c.list_after);
        // The file has to be gone, not just emptied.
        if (c.waiting_after.empty()) {
            EXPECT_FALSE(fs::exists(waiting_rows_file(list)));
        } else {
            EXPECT_EQ(test::read_file(waiting_rows_file(list)), c.waiting_after);
        }
    }
}

// Killed the moment its waiting rows went into a list, before their file was removed (the
// catalogue's, then the playlist's): the next program to add rows adds them no more.
TEST(WaitingRows, AProgramKilledOnceTheyWentInAddsNoneTwice)
{
    // The child adds to the catalogue first and to the playlist second, each with rows waiting, so
    // 1 kills it in the catalogue and 2 in the playlist.
    for (const int killed_at : {1, 2}) {
        SCOPED_TRACE(killed_at);
        test::TempDir output;
        test::TempDir scratch;
        const fs::path catalogue = output.path() / CATALOGUE_NAME;
        const fs::path playlist = output.path() / PLAYLIST_NAME;
        test::write_file(catalogue, CATALOGUE_HEADER + row("Uno"));
        test::write_file(playlist, PLAYLIST_HEADER + entry("Uno"));
        test::write_file(waiting_rows_file(catalogue), row("Dos") + row("Tres"));
        test::write_file(waiting_rows_file(playlist), entry("Dos") + entry("Tres"));

        // A count of 1 makes the single title "Cuatro 1". The child's output goes to a folder of
        // its own, apart from the lists.
        test::ChildProcess child(LIST_WRITER_PATH, {utf8_from_path(output.path()), "Cuatro", "1"},
                                 {{"MORVESK_KILL_AFTER_WAITING_ROWS", std::to_string(killed_at)}},
                                 scratch.path() / "child.txt");
        // Stops here if the child ended in another way, since what follows counts on the state a
        // kill leaves.
        ASSERT_EQ(child.wait(60s), test::KILLED_EXIT_CODE) << child.output();
        // At 2 the catalogue was finished with and its waiting file removed. The playlist's is
        // there both times: not reached at 1, not yet removed at 2.
        EXPECT_EQ(fs::exists(waiting_rows_file(catalogue)), killed_at == 1);
        EXPECT_TRUE(fs::exists(waiting_rows_file(playlist)));

        add_waiting_catalogue_rows(output.path(), {});
        add_waiting_playlist_entries(output.path(), {});
        ASSERT_TRUE(append_to_catalogue(output.path(), test::writer_row("Cinco"), {}));
        ASSERT_TRUE(append_to_playlist(output.path(), test::writer_entry("Cinco"), {}));
        // Killed at 1, the child never came to the playlist, so "Cuatro 1" is missing there though
        // the catalogue has it.
        const std::string after_kill = killed_at == 1 ? "" : entry("Cuatro 1");
        EXPECT_EQ(test::read_file(catalogue),
                  CATALOGUE_HEADER + row("Uno") + row("Dos") + row("Tres") + row("Cuatro 1") + row("Cinco"));
        EXPECT_EQ(test::read_file(playlist),
                  PLAYLIST_HEADER + entry("Uno") + entry("Dos") + entry("Tres") + after_kill + entry("Cinco"));
        EXPECT_FALSE(fs::exists(waiting_rows_file(catalogue)));
        EXPECT_FALSE(fs::exists(waiting_rows_file(playlist)));
    }
}

// Two programs adding to one folder's lists while those are held now and then: each adds
// rows to the waiting files and empties them into the lists, and every row goes in once.
TEST(WaitingRows, TwoProgramsAtOnceLoseAndRepeatNoRow)
{
    constexpr int ROWS_EACH = 40;
    test::TempDir output;
    test::TempDir scratch;
    std::vector<std::unique_ptr<test::ChildProcess>> writers;
    // Both are started before either is waited for, or they would run one after the other. The
    // folder starts empty, so they also compete to create the lists.
    for (const char* name : {"A", "B"}) {
        writers.push_back(std::make_unique<test::ChildProcess>(
            LIST_WRITER_PATH, std::vector<std::string>{utf8_from_path(output.path()), name, std::to_string(ROWS_EACH)},
            std::map<std::string, std::string>{{"MORVESK_HOLD_LISTS", "1"}}, scratch.path() / (std::string(name) + ".txt")));
    }
    // Only a hang fails here: under Wine on a loaded machine the two took two minutes once.
    for (const auto& writer : writers) {
        // A writer ends with 0 only if each of its appends reported ok.
        EXPECT_EQ(writer->wait(300s), 0) << writer->output();
    }

    const std::string catalogue = test::read_file(output.path() / CATALOGUE_NAME);
    const std::string playlist = test::read_file(output.path() / PLAYLIST_NAME);
    // Adds up what each list should measure: one header and 80 rows. Together with the counts of
    // 1, an equal size leaves no room for a second header or a piece of a row.
    std::size_t catalogue_size = CATALOGUE_HEADER.size();
    std::size_t playlist_size = PLAYLIST_HEADER.size();
    for (const char* name : {"A", "B"}) {
        for (int n = 1; n <= ROWS_EACH; ++n) {
            const std::string title = std::string(name) + " " + std::to_string(n);
            // 0 means a row was lost, 2 that it went in twice. The whole row is looked for, so "A
            // 1" is not found inside "A 10". The order of the rows is left open, as it depends on
            // how the two programs interleave.
            EXPECT_EQ(count_of(catalogue, row(title)), 1u) << title;
            EXPECT_EQ(count_of(playlist, entry(title)), 1u) << title;
            catalogue_size += row(title).size();
            playlist_size += entry(title).size();
        }
    }
    EXPECT_EQ(catalogue.size(), catalogue_size);
    EXPECT_EQ(playlist.size(), playlist_size);
    EXPECT_TRUE(catalogue.starts_with(CATALOGUE_HEADER));
    EXPECT_TRUE(playlist.starts_with(PLAYLIST_HEADER));
    // Each writer clears its hook and empties the waiting files as its last step, so the one that
    // ends last leaves none behind.
    EXPECT_FALSE(fs::exists(waiting_rows_file(output.path() / CATALOGUE_NAME)));
    EXPECT_FALSE(fs::exists(waiting_rows_file(output.path() / PLAYLIST_NAME)));
}

}  // namespace
}  // namespace morvesk
