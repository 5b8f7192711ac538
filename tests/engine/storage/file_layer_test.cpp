/*
 * Pins what the lower file functions promise to the lists and files built on them: appends under a
 * lock, replacement of a whole file, reads of a part, new files and renames that refuse a taken
 * name, and the wait for a lock. The tests use real files in a temporary folder and look at the
 * bytes left on disk as well as at the result, since a refused call must change nothing. Kinds of
 * entry that the file system cannot make are passed over without a failure.
 */
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "engine/storage/file_layer.h"
#include "engine/storage/list_file.h"
#include "engine/storage/path_text.h"
#include "support/files.h"
#include "support/special_files.h"
#include "support/temp_dir.h"

namespace morvesk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Counts what stands directly in the folder, which is how a helper file left beside the real one
// would show.
std::size_t entries_in(const fs::path& folder)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
    return count;
}

// Whatever stands at the name, the file it could lead to keeps its bytes, and the lists
// built on the append (the catalogue, the playlist that must start with its mark) say why.
TEST(FileLayer, AppendNeverWritesThroughALinkOrIntoAFolder)
{
    test::TempDir folder;
    const fs::path target = folder.path() / "elsewhere.csv";
    test::write_file(target, "kept");
    // Each case puts one kind of entry at the name and gives the code the append must refuse it
    // with. make returns false where the file system lacks that kind.
    const struct {
        const char* name;
        std::function<bool(const fs::path& file)> make;
        std::errc refusal;
    } cases[] = {
        {"symbolic link", [&](const fs::path& file) { return test::make_symlink(target, file); },
         std::errc::too_many_symbolic_link_levels},
        {"hard link",
         [&](const fs::path& file) {
             // The overload with an error code turns a file system without hard links into a
             // skipped case instead of an exception.
             std::error_code error;
             fs::create_hard_link(target, file, error);
             return !error;
         },
         std::errc::too_many_links},
        {"folder", [](const fs::path& file) { return fs::create_directories(file); }, std::errc::invalid_argument},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder.path() / (std::string(c.name) + ".csv");
        if (!c.make(file)) {
            continue;  // not on this file system
        }
        // A hard link is a regular file by its type; what gives it away is its link count of two,
        // hence too_many_links.
        const files::FileResult<> appended = files::append_locked(file, "cabecera\r\n", "fila\r\n");
        ASSERT_FALSE(appended);
        EXPECT_EQ(appended.error().code, std::make_error_code(c.refusal));
        EXPECT_EQ(test::read_file(target), "kept");
        // An empty start asks for no check of how the file begins, while #EXTM3U is what a
        // playlist has to begin with.
        for (const std::string_view required_start : {std::string_view(), std::string_view("#EXTM3U")}) {
            const Status listed =
                append_to_list({file, "cabecera\r\n", required_start, "no es una lista", "filas"}, "fila\r\n", {}, {});
            ASSERT_FALSE(listed);
            // The target holds "kept", which is no playlist either, yet the text is not "no es una
            // lista": what stands at the name is judged before what it holds.
            EXPECT_EQ(listed.error(), "no es un archivo corriente");
            EXPECT_EQ(test::read_file(target), "kept");
        }
    }
}

TEST(FileLayer, AppendWritesTheHeaderOnceAndFollowsTheFilesLineEnds)
{
    test::TempDir folder;
    const fs::path file = folder.path() / "lista.csv";
    ASSERT_TRUE(files::append_locked(file, "cabecera\r\n", "uno\r\n"));
    // The header is passed again, but the file has bytes by now, so it is left out.
    ASSERT_TRUE(files::append_locked(file, "cabecera\r\n", "dos\r\n"));
    EXPECT_EQ(test::read_file(file), "cabecera\r\nuno\r\ndos\r\n");

    // A file someone edited with plain line ends, its last line left open.
    const fs::path edited = folder.path() / "editada.csv";
    // One append does two things here: it closes the open last line, and it writes line ends in
    // the form the file already uses. "cabecera\nuno" with "dos\r\n" becomes
    // "cabecera\nuno\ndos\n", so the \r\n a caller passes is not always what lands on disk.
    test::write_file(edited, "cabecera\nuno");
    ASSERT_TRUE(files::append_locked(edited, "cabecera\r\n", "dos\r\n"));
    EXPECT_EQ(test::read_file(edited), "cabecera\nuno\ndos\n");
}

TEST(FileLayer, AppendRefusesAFileThatIsNotTheOneExpected)
{
    test::TempDir folder;
    const fs::path file = folder.path() / "lista.csv";
    test::write_file(file, "otra cosa\r\n");
    // The last argument is the text the file must begin with. "otra cosa" does not, so the append
    // is refused before a byte is written.
    const files::FileResult<> appended = files::append_locked(file, "cabecera\r\n", "fila\r\n", "cabecera");
    ASSERT_FALSE(appended);
    EXPECT_EQ(appended.error().code, std::make_error_code(std::errc::bad_message));
    EXPECT_EQ(test::read_file(file), "otra cosa\r\n");
}

TEST(FileLayer, ALockHeldElsewhereIsWaitedForThenRefusedOrGivenUp)
{
    test::TempDir folder;
    const fs::path file = folder.path() / "lista.lock";
    {
        // A wait of 0 ms still takes a lock that is free. The lock lasts as long as its FileLock,
        // so the end of the block frees it for the checks after it.
        const files::FileResult<files::FileLock> held = files::FileLock::acquire(file, 0ms);
        ASSERT_TRUE(held) << held.error().text;
        EXPECT_TRUE(files::is_held(file));

        // Refused although both come from one process: the lock belongs to the object that took
        // it, not to the program, so two objects can play two programs.
        const files::FileResult<files::FileLock> late = files::FileLock::acquire(file, 50ms);
        ASSERT_FALSE(late);
        EXPECT_EQ(late.error().text, "otro programa lo tiene bloqueado: " + utf8_from_path(file));

        // Ten seconds are allowed, but the stop check says yes at once. The text names an
        // interrupted wait, so a stop can be told from a lock that stayed busy.
        const files::FileResult<files::FileLock> stopped = files::FileLock::acquire(file, 10s, [] { return true; });
        ASSERT_FALSE(stopped);
        EXPECT_EQ(stopped.error().text, "espera interrumpida: " + utf8_from_path(file));
    }
    EXPECT_FALSE(files::is_held(file));
    EXPECT_TRUE(files::FileLock::acquire(file, 0ms));
}

TEST(FileLayer, ReplaceLeavesTheNewTextAndNothingBesideIt)
{
    test::TempDir folder;
    const fs::path file = folder.path() / "ajustes.json";
    test::write_file(file, "viejo");
    ASSERT_TRUE(files::replace_durably(file, "nuevo"));
    EXPECT_EQ(test::read_file(file), "nuevo");
    // Empty text is a valid replacement: it leaves an empty file, not the old text.
    ASSERT_TRUE(files::replace_durably(file, ""));
    EXPECT_EQ(test::read_file(file), "");
    // The file itself is the one entry. Whatever either call used on the way must be gone.
    EXPECT_EQ(entries_in(folder.path()), 1u);
}

TEST(FileLayer, ReadGivesTheAskedPartAndRefusesWhatIsNoPlainFile)
{
    test::TempDir folder;
    const fs::path file = folder.path() / "texto.txt";
    test::write_file(file, "0123456789");

    // At most 4 bytes from offset 3 give "3456" out of ten. size is that of the whole file, so a
    // caller can see that more follows.
    const files::FileResult<files::FileRead> part = files::read_regular(file, 3, 4);
    ASSERT_TRUE(part) << part.error().text;
    EXPECT_EQ(part->text, "3456");
    EXPECT_EQ(part->size, 10u);

    // A missing file reads as empty text and counts as success, unlike the folder below, which is
    // refused.
    const files::FileResult<files::FileRead> missing = files::read_regular(folder.path() / "nada.txt", 0, 100);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->text, "");

    EXPECT_FALSE(files::read_regular(folder.path(), 0, 100));

    const fs::path link = folder.path() / "enlace.txt";
    if (test::make_symlink(file, link)) {
        // A link is refused unless the caller asks for Links::follow; then the target's text is
        // given.
        EXPECT_FALSE(files::read_regular(link, 0, 100));
        const files::FileResult<files::FileRead> followed = files::read_regular(link, 0, 100, files::Links::follow);
        ASSERT_TRUE(followed);
        EXPECT_EQ(followed->text, "0123456789");
    }
}

TEST(FileLayer, ANewFileNeverTakesAnExistingName)
{
    test::TempDir folder;
    const fs::path taken = folder.path() / "cancion.mp3";
    test::write_file(taken, "kept");
    // A link to nothing. fs::exists follows it and would call the name free, and an open that
    // followed it would make nowhere.mp3. The name must count as taken, and nothing may appear at
    // the far end.
    const fs::path dangling = folder.path() / "colgante.mp3";
    const bool linked = test::make_symlink(folder.path() / "nowhere.mp3", dangling);
    for (const fs::path& name : {taken, dangling}) {
        // Where no link could be made, the name really is free and creating it would succeed.
        if (name == dangling && !linked) continue;
        SCOPED_TRACE(utf8_from_path(name));
        const auto made = files::create_new_file(name);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().code, std::make_error_code(std::errc::file_exists));
    }
    EXPECT_EQ(test::read_file(taken), "kept");
    EXPECT_FALSE(fs::exists(folder.path() / "nowhere.mp3"));
}

TEST(FileLayer, ReadingBackLeavesTheNextWriteWhereItWas)
{
    test::TempDir folder;
    const fs::path name = folder.path() / "parte.mp3";
    auto made = files::create_new_file(name);
    ASSERT_TRUE(made);
    ASSERT_TRUE(files::write_all(*made, "abcdef"));
    // Reading at an offset must not move the place of the next write: after six bytes and reads at
    // 1 and 4, "gh" still lands at 6, giving "abcdefgh".
    const auto first = files::read_at(*made, 1, 3);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, "bcd");
    // Ten bytes asked from offset 4 of a file of six give the two that exist; a short answer is no
    // failure.
    const auto past_end = files::read_at(*made, 4, 10);
    ASSERT_TRUE(past_end);
    EXPECT_EQ(*past_end, "ef");
    ASSERT_TRUE(files::write_all(*made, "gh"));
    ASSERT_TRUE(files::write_all(*made, ""));
    ASSERT_TRUE(made->close());
    EXPECT_EQ(test::read_file(name), "abcdefgh");
}

TEST(FileLayer, RenameNeverReplacesAFile)
{
    test::TempDir folder;
    const fs::path from = folder.path() / "parte";
    const fs::path to = folder.path() / "cancion.mp3";
    test::write_file(from, "new");
    test::write_file(to, "kept");
    // A plain rename replaces the target on POSIX systems. This one must refuse, and it leaves the
    // source in place so that its content can still go under another name.
    const files::FileResult<> renamed = files::rename_without_replacing(from, to);
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error().code, std::make_error_code(std::errc::file_exists));
    EXPECT_EQ(test::read_file(to), "kept");
    EXPECT_EQ(test::read_file(from), "new");
}

TEST(FileLayer, FoldersAreMadeWithTheirParentsButNotOverAFile)
{
    test::TempDir folder;
    const fs::path deep = folder.path() / "a" / "b" / "c";
    ASSERT_TRUE(files::create_folders(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(files::create_folders(deep));  // already there
    test::write_file(folder.path() / "archivo", "x");
    // A regular file in the middle of the path cannot hold a folder. The call fails, and the check
    // after it shows the file is still a regular one.
    EXPECT_FALSE(files::create_folders(folder.path() / "archivo" / "dentro"));
    EXPECT_EQ(files::name_type(folder.path() / "archivo"), fs::file_type::regular);
    EXPECT_EQ(files::name_type(folder.path() / "nada"), fs::file_type::not_found);
}

}  // namespace
}  // namespace morvesk
