#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/storage/catalogue.h"
#include "support/files.h"
#include "support/special_files.h"
#include "support/temp_dir.h"

namespace morvesk {
namespace {

namespace fs = std::filesystem;

const std::string BOM = "\xEF\xBB\xBF";
const std::string HEADER = "fecha;título;versión;archivo;duración;estilo;prompt;modelo;tarea;clip\r\n";

CatalogueRow row(std::string title)
{
    return {"2026-03-01 10:20:30", std::move(title), 2, fs::path("Version_2") / "Fuego_2.mp3", 187.346,
            "reggaeton", "Rap urbano", "chirp-v4-5", "t1", "c1"};
}

TEST(Catalogue, RowCellsForASpanishSpreadsheet)
{
    const std::string file = (fs::path("Version_2") / "Fuego_2.mp3").make_preferred().string();
    EXPECT_EQ(catalogue_line(row("Fuego")),
              "2026-03-01 10:20:30;Fuego;2;" + file + ";187,35;reggaeton;Rap urbano;chirp-v4-5;t1;c1\r\n");

    struct Case {
        const char* title;
        const char* cell;
    };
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
        EXPECT_NE(line.find(std::string(";") + c.cell + ";2;"), std::string::npos) << c.title << " -> " << line;
    }
    CatalogueRow no_duration = row("x");
    no_duration.duration.reset();
    EXPECT_NE(catalogue_line(no_duration).find(".mp3;;reggaeton"), std::string::npos);
}

TEST(Catalogue, HeaderOnceThenWholeRows)
{
    test::TempDir folder;
    ASSERT_FALSE(append_to_catalogue(folder.path(), row("Uno")));
    ASSERT_FALSE(append_to_catalogue(folder.path(), row("Dos")));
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
        writers.emplace_back([&, writer] {
            for (int n = 0; n < ROWS; ++n) {
                EXPECT_FALSE(append_to_catalogue(folder.path(), row(std::to_string(writer) + long_title)));
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    const std::string text = test::read_file(folder.path() / "catalogo.csv");
    ASSERT_TRUE(text.starts_with(BOM + HEADER));
    std::size_t rows = 0;
    for (std::size_t at = BOM.size() + HEADER.size(); at < text.size(); ++rows) {
        const std::size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(at, end + 2 - at);
        const std::string title = line.substr(line.find(';') + 1, 1) + long_title;
        EXPECT_EQ(line, catalogue_line(row(title)));
        at = end + 2;
    }
    EXPECT_EQ(rows, std::size_t{WRITERS * ROWS});
}

TEST(Catalogue, NeverWritesThroughALinkOrIntoAFolder)
{
    test::TempDir folder;
    const fs::path target = folder.path() / "elsewhere.csv";
    test::write_file(target, "kept");
    const fs::path linked = folder.path() / "linked";
    const fs::path in_folder = folder.path() / "folder";
    fs::create_directories(linked);
    fs::create_directories(in_folder / "catalogo.csv");
    if (test::make_symlink(target, linked / "catalogo.csv")) {
        EXPECT_EQ(append_to_catalogue(linked, row("x")), "no es un archivo corriente");
        EXPECT_EQ(test::read_file(target), "kept");
    }
    EXPECT_TRUE(append_to_catalogue(in_folder, row("x")).has_value());
    EXPECT_TRUE(fs::is_empty(in_folder / "catalogo.csv"));
}

}  // namespace
}  // namespace morvesk
