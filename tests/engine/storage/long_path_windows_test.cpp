// A deep output folder, a long title and ".part" pass the old limit of 260 characters,
// which holds wherever the machine's LongPathsEnabled is off (the default).
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <windows.h>

#include "engine/storage/file_layer.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

TEST(LongPath, FilesPastTheOldLimitAreMadeWrittenRenamedAndRead)
{
    morvesk::test::TempDir dir;
    fs::path folder = fs::absolute(dir.path());
    // Made the way that needs no setting: folders of 60 characters each.
    while (folder.native().size() < 230) {
        folder /= std::wstring(60, L'c');
        ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + folder.lexically_normal().make_preferred().native()).c_str(),
                                       nullptr));
    }
    const std::string stem(90, 'a');
    const fs::path part = folder / (stem + ".mp3.part");
    const fs::path mp3 = folder / (stem + ".mp3");
    ASSERT_GE(part.native().size(), 300u);

    auto made = morvesk::files::create_new_file(part);
    ASSERT_TRUE(made) << made.error().text;
    ASSERT_TRUE(morvesk::files::write_all(*made, "ID3"));
    ASSERT_TRUE(made->close());
    ASSERT_TRUE(morvesk::files::rename_without_replacing(part, mp3));
    const auto read = morvesk::files::read_regular(mp3, 0, 100);
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(read->text, "ID3");

    const fs::path catalogue = folder / "catalogo.csv";
    ASSERT_TRUE(morvesk::files::append_locked(catalogue, "cabecera\r\n", "fila\r\n"));
    ASSERT_TRUE(morvesk::files::replace_durably(folder / "suno-journal.jsonl", "{}\n"));
    EXPECT_EQ(morvesk::files::read_regular(catalogue, 0, 100)->text, "cabecera\r\nfila\r\n");
    morvesk::files::remove_file(mp3);
    EXPECT_EQ(::GetFileAttributesW((L"\\\\?\\" + mp3.lexically_normal().make_preferred().native()).c_str()),
              INVALID_FILE_ATTRIBUTES);
}
