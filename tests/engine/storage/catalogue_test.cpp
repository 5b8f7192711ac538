/*
 * Checks the semicolon-separated list of songs kept in an output folder: how one row is spelled,
 * and how rows reach catalogo.csv when it is new, shared by several writers, left with a broken
 * end, short of disk space or preceded by rows that had to wait. Rows come from one fixed sample
 * whose title varies, and the expected contents are built with catalogue_line, so the first test
 * pins the spelling of a row and the others rest on it. Tests that touch the disk work in a
 * temporary folder and mostly compare the whole file. The last two also exercise the playlist,
 * whose waiting entries follow the same scheme.
 */
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/storage/catalogue.h"
#include "engine/storage/list_file.h"
#include "engine/storage/playlist.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/special_files.h"
#include "support/temp_dir.h"

namespace morvesk {
namespace {

namespace fs = std::filesystem;

// UTF-8 byte order mark. The expected texts have it once, before the header and never before a
// later row; spreadsheet programs use it to recognise UTF-8, which the accented column names need.
const std::string BOM = "\xEF\xBB\xBF";
// Ten columns, in the order of the cells of a row. The semicolon as separator leaves the comma
// free for the decimals of duración.
const std::string HEADER = "fecha;título;versión;archivo;duración;estilo;prompt;modelo;tarea;clip\r\n";

// The title alone varies and the time is a fixed text, so any expected line can be rebuilt as
// catalogue_line(row(title)), at any moment and from any thread.
CatalogueRow row(std::string title)
{
    const VersionFacts facts{.title = std::move(title),
                             .version = 2,
                             .style = "reggaeton",
                             .prompt = "Rap urbano",
                             .model = "chirp-v4-5",
                             .task_id = "t1",
                             .clip_id = "c1"};
    // Three decimals make the rounding visible: 187.346 becomes 187,35 in the cell, where cutting
    // would give 187,34.
    return {{facts, fs::path("Version_2") / "Fuego_2.mp3", 187.346}, "2026-03-01 10:20:30"};
}

TEST(Catalogue, RowCellsForASpanishSpreadsheet)
{
    // The archivo cell has the platform's own separator, so the expected text must be built the
    // same way instead of being written with a fixed slash.
    const std::string file = (fs::path("Version_2") / "Fuego_2.mp3").make_preferred().string();
    EXPECT_EQ(catalogue_line(row("Fuego")),
              "2026-03-01 10:20:30;Fuego;2;" + file + ";187,35;reggaeton;Rap urbano;chirp-v4-5;t1;c1\r\n");

    struct Case {
        const char* title;
        const char* cell;
    };
    // Two rules meet here. A title starting with =, +, -, @, a tab or a carriage return gets an
    // apostrophe in front, so a spreadsheet takes it as text and not as a formula. A cell with a
    // semicolon, a quote or a line break is then put in quotes, with inner quotes doubled.
    // =HYPERLINK("x") needs both: the apostrophe first, then the quotes around it all. The tab
    // case shows that a tab calls for no quotes, and a=b that an equals sign matters at the start
    // only.
    const Case cases[] = {
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "'+1"},
        {"-1", "'-1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"a;b", "\"a;b\""},
        {"dos\nlíneas", "\"dos\nlíneas\""},
        {"a=b", "a=b"},
    };
    for (const Case& c : cases) {
        const std::string line = catalogue_line(row(c.title));
        // The semicolon before and the version cell after pin both ends of the title cell, so a
        // missing or extra quote cannot pass as part of a longer match.
        EXPECT_NE(line.find(std::string(";") + c.cell + ";2;"), std::string::npos) << c.title << " -> " << line;
    }
    CatalogueRow no_duration = row("x");
    // An unknown duration is an empty cell, neither 0 nor a cell left out: the two semicolons keep
    // estilo in its column.
    no_duration.duration.reset();
    EXPECT_NE(catalogue_line(no_duration).find(".mp3;;reggaeton"), std::string::npos);
}

TEST(Catalogue, HeaderOnceThenWholeRows)
{
    test::TempDir folder;
    ASSERT_TRUE(append_to_catalogue(folder.path(), row("Uno")).ok());
    ASSERT_TRUE(append_to_catalogue(folder.path(), row("Dos")).ok());
    EXPECT_EQ(test::read_file(folder.path() / "catalogo.csv"),
              BOM + HEADER + catalogue_line(row("Uno")) + catalogue_line(row("Dos")));
}

// Threads open the file each on their own, as two programs do.
TEST(Catalogue, WritersAtOnceNeverSplitARow)
{
    test::TempDir folder;
    constexpr int WRITERS = 4;
    constexpr int ROWS = 150;
    const std::string long_title(3000, 'x');  // rows longer than one pipe-sized write
    std::vector<std::thread> writers;
    for (int writer = 0; writer < WRITERS; ++writer) {
        // writer is copied because the loop goes on changing it while the threads run. The rest is
        // taken by reference, which holds because the threads are joined before folder and
        // long_title go.
        writers.emplace_back([&, writer] {
            for (int n = 0; n < ROWS; ++n) {
                EXPECT_TRUE(append_to_catalogue(folder.path(), row(std::to_string(writer) + long_title)).ok());
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    const std::string text = test::read_file(folder.path() / "catalogo.csv");
    // One header, however many writers find the file missing at the same moment. A second one
    // further in would be read as a row below and fail the comparison there.
    ASSERT_TRUE(text.starts_with(BOM + HEADER));
    std::size_t rows = 0;
    // Titles hold no line break here, so each \r\n ends a row. A last row without one is stopped
    // by the assertion, since going on from npos would wrap round to the start of the text.
    for (std::size_t at = BOM.size() + HEADER.size(); at < text.size(); ++rows) {
        const std::size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(at, end + 2 - at);
        // The date holds no semicolon, so the character after the first one is the writer's digit.
        // One character is enough while there are at most ten writers.
        const std::string title = line.substr(line.find(';') + 1, 1) + long_title;
        EXPECT_EQ(line, catalogue_line(row(title)));
        at = end + 2;
    }
    // 4 writers with 150 rows each make 600. The count catches a row lost whole, which comparing
    // the rows that are there cannot.
    EXPECT_EQ(rows, std::size_t{WRITERS * ROWS});
}

TEST(Catalogue, ARowStartsOnALineOfItsOwn)
{
    test::TempDir folder;
    const fs::path file = folder.path() / "catalogo.csv";
    // Three ends a file can have: a row cut short, a row closed by a bare \n under a header that
    // ends in \r\n, and a text with no header at all. Each gets \r\n before the new row, what
    // stood there is left as it is, and no header is added to a file that already has bytes.
    for (const std::string& before : {BOM + HEADER + "cut;ro", BOM + HEADER + "row\n", std::string("x")}) {
        test::write_file(file, before);
        ASSERT_TRUE(append_to_catalogue(folder.path(), row("Uno")).ok());
        EXPECT_EQ(test::read_file(file), before + "\r\n" + catalogue_line(row("Uno")));
    }
}

TEST(Catalogue, ARowCutByAFullDiskIsTakenBack)
{
    if (!test::FileSizeLimit::available()) {
        GTEST_SKIP() << "no file size cap on this platform";
    }
    test::TempDir folder;
    const fs::path file = folder.path() / "catalogo.csv";
    ASSERT_TRUE(append_to_catalogue(folder.path(), row("Uno")).ok());
    const std::string before = test::read_file(file);
    {
        // Leaves room for 20 bytes of a row that is far longer, so the append runs out of space
        // partway. The cap ends with this block, before the file is read and written again.
        const test::FileSizeLimit limit(before.size() + 20);
        EXPECT_FALSE(append_to_catalogue(folder.path(), row("Dos")).ok());
    }
    // The beginning of Dos must be gone to the last byte; that is why Tres can follow Uno below
    // with no extra line end between them.
    EXPECT_EQ(test::read_file(file), before);
    ASSERT_TRUE(append_to_catalogue(folder.path(), row("Tres")).ok());
    EXPECT_EQ(test::read_file(file), before + catalogue_line(row("Tres")));
}

// Rows kept while another program held the file (Windows) go in first, in their order,
// with the next row or at the end of a run; the catalogue is made if it is missing.
TEST(Catalogue, WaitingRowsGoInFirst)
{
    test::TempDir folder;
    const fs::path file = folder.path() / "catalogo.csv";
    // The waiting file stands beside its list. Writing it directly plays the part of an earlier
    // append that could not reach the list.
    const fs::path waiting = waiting_rows_file(file);
    EXPECT_EQ(waiting.filename(), "catalogo.csv.pendiente");
    std::vector<std::string> lines;
    const LogSink log = [&lines](const std::string& line) { lines.push_back(line); };

    // There is no catalogue yet, just a waiting row. Appending Dos makes the file, puts Uno under
    // the header, then Dos, and removes the waiting file so that Uno cannot go in twice.
    test::write_file(waiting, catalogue_line(row("Uno")));
    ASSERT_TRUE(append_to_catalogue(folder.path(), row("Dos"), log).ok());
    EXPECT_EQ(test::read_file(file), BOM + HEADER + catalogue_line(row("Uno")) + catalogue_line(row("Dos")));
    EXPECT_FALSE(fs::exists(waiting));

    test::write_file(waiting, catalogue_line(row("Tres")));
    // The end of a run brings no new row to carry Tres in, so the waiting rows are added by
    // themselves.
    add_waiting_catalogue_rows(folder.path(), log);
    EXPECT_EQ(test::read_file(file), BOM + HEADER + catalogue_line(row("Uno")) + catalogue_line(row("Dos")) +
                                         catalogue_line(row("Tres")));
    EXPECT_FALSE(fs::exists(waiting));

    // Nothing waiting: nothing made.
    add_waiting_playlist_entries(folder.path(), log);
    EXPECT_FALSE(fs::exists(folder.path() / "canciones.m3u8"));
    EXPECT_TRUE(lines.empty());
}

// Something planted where the waiting rows go (a folder, a link, a pipe) is left alone and
// costs no row: each goes straight in, and the log says once that the waiting ones could
// not be read.
TEST(Catalogue, AWaitingFileThatIsNoFileHoldsNoRowBack)
{
    test::TempDir folder;
    const fs::path target = folder.path() / "elsewhere";
    test::write_file(target, "kept");
    const struct {
        const char* name;
        std::function<bool(const fs::path& waiting)> make;
    } cases[] = {
        {"folder", [](const fs::path& waiting) { return fs::create_directories(waiting); }},
        {"symbolic link", [&](const fs::path& waiting) { return test::make_symlink(target, waiting); }},
        {"pipe", [](const fs::path& waiting) { return test::make_fifo(waiting); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path output = folder.path() / c.name;
        fs::create_directories(output);
        // Both names are planted before the first append, so no call finds a waiting name free.
        if (!c.make(waiting_rows_file(output / "catalogo.csv")) ||
            !c.make(waiting_rows_file(output / "canciones.m3u8"))) {
            continue;  // not on this file system
        }
        std::vector<std::string> lines;
        const LogSink log = [&lines](const std::string& line) { lines.push_back(line); };
        for (const char* title : {"Uno", "Dos"}) {
            EXPECT_TRUE(append_to_catalogue(output, row(title), log).ok());
            EXPECT_TRUE(append_to_playlist(output, {{title, 1}, fs::path("Version_1") / (std::string(title) + ".mp3"), std::nullopt},
                                           log)
                            .ok());
        }
        add_waiting_catalogue_rows(output, log);
        add_waiting_playlist_entries(output, log);
        EXPECT_EQ(test::read_file(output / "catalogo.csv"),
                  BOM + HEADER + catalogue_line(row("Uno")) + catalogue_line(row("Dos")));
        const std::string playlist = test::read_file(output / "canciones.m3u8");
        EXPECT_NE(playlist.find("Uno.mp3"), std::string::npos);
        EXPECT_NE(playlist.find("Dos.mp3"), std::string::npos);
        // Each list meets its planted name three times, in two appends and the closing pass, yet
        // speaks once. Every output folder gets its own two lines, so what was said is remembered
        // for each place and not once for the whole process.
        ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
        EXPECT_TRUE(lines[0].starts_with("No se pudieron leer las filas pendientes de catalogo.csv.pendiente: "))
            << lines[0];
        EXPECT_TRUE(lines[1].starts_with("No se pudieron leer las entradas pendientes de canciones.m3u8.pendiente: "))
            << lines[1];
        EXPECT_EQ(test::read_file(target), "kept");
        // symlink_status looks at the name itself and not at what it leads to, so a link is seen
        // as a link.
        EXPECT_TRUE(fs::exists(fs::symlink_status(waiting_rows_file(output / "catalogo.csv"))));
    }
}

}  // namespace
}  // namespace morvesk
