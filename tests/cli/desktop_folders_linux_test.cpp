// The command line's own reading of the settings' folders against Qt's, which it stands in
// for: every case must give what Qt gives, whether it is answered without Qt or by it.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/desktop_module.h"
#include "state/desktop_folders.h"
#include "state/settings.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using morvesk::test::set_environment;
namespace folders = morvesk::state::folders;

// Hands out the Qt side of each comparison. A failed load throws out of the calling test with the
// module's own error text, so a missing module is reported as a failure and not taken for a
// difference between the two readings.
const morvesk::cli::DesktopModule& qt()
{
    // Static, so the module is asked for once and the reference returned stays good until the
    // program ends. A failed result is kept too: later calls throw the same error without trying
    // again.
    const auto module = morvesk::cli::desktop_module();
    if (!module) throw std::runtime_error(module.error());
    // The first star opens the result, the second follows the pointer it holds.
    return **module;
}

// Tests that change these variables derive from this, so that one test's values don't reach the
// next. GoogleTest builds a new fixture for each test and runs TearDown even after a fatal
// assertion.
class Environment : public ::testing::Test {
protected:
    void TearDown() override
    {
        // These names must match the keys of saved_: a name missing there would make operator[]
        // add an empty optional, and the variable's former value would be lost.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "APPDATA"}) set_environment(name, saved_[name]);
    }
    // Filled while the fixture is constructed, before the test body can change anything.
    std::map<std::string, std::optional<std::string>> saved_ = {
        {"HOME", value("HOME")}, {"XDG_CONFIG_HOME", value("XDG_CONFIG_HOME")}, {"APPDATA", value("APPDATA")}};

private:
    // Keeps an unset variable (nullopt) apart from one set to an empty string, since the two are
    // separate cases here.
    static std::optional<std::string> value(const char* name)
    {
        const char* set = std::getenv(name);
        // Copied at once, because the text getenv points to may change when the environment does.
        return set ? std::optional<std::string>(set) : std::nullopt;
    }
};

TEST_F(Environment, HomeIsWhatQtNamesForEveryShapeOfTheVariable)
{
    // Some literals are split because a hex escape takes every hex digit after it: unsplit, "\xbf"
    // followed by "ana" would be read as \xbfa and then "na".
    const std::vector<std::optional<std::string>> homes = {
        std::nullopt, "", "/", "/home/ana", "/home/José Peña", "/home/ana/", "//home/ana", "/home//ana",
        "/home/./ana", "/home/ana/.", "/home/ana/..", "/..", "relative/home", ".", "/home/\xff\xfe", "/home/a\xc3",
        "/home/\xef\xbb\xbf" "ana", "\xef\xbb\xbf" "/home/ana"};
    for (const auto& home : homes) {
        SCOPED_TRACE(home ? "HOME=" + *home : std::string("HOME unset"));
        set_environment("HOME", home);
        EXPECT_EQ(folders::home(), qt().home());
        // The settings and the journal follow it when APPDATA is unset.
        set_environment("APPDATA", std::nullopt);
        // Going up twice drops the journal's file name and the folder holding it, which leaves the
        // folder compared with .morvesk under the home.
        EXPECT_EQ(morvesk::state::journal_file().parent_path().parent_path(), qt().home() / ".morvesk");
    }
}

TEST_F(Environment, DocumentsIsWhatQtNamesWithOrWithoutTheUserDirsFile)
{
    morvesk::test::TempDir home;
    // Where the file is looked for while XDG_CONFIG_HOME is unset.
    const std::filesystem::path dirs = home.path() / ".config" / "user-dirs.dirs";
    struct Case {
        const char* what;
        std::optional<std::string> dirs_file;  // nothing: no file
        std::optional<std::string> config_home;
    };
    // Cases with no text for the file may still need something on disk: the loop recognises those
    // by their description, so rewording one here alone would quietly turn it into a plain "no
    // file" case.
    const std::vector<Case> cases = {
        {"no file", std::nullopt, std::nullopt},
        {"a moved folder", "XDG_DESKTOP_DIR=\"$HOME/Escritorio\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n", std::nullopt},
        {"an absolute one", "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n", std::nullopt},
        {"a file without it", "# nada\nXDG_MUSIC_DIR=\"$HOME/Música\"\n", std::nullopt},
        {"the one xdg-user-dirs writes",
         "# This file is written by xdg-user-dirs-update\n# If you want to change or add directories, just edit the "
         "line you're\n# interested in. All local changes will be retained on the next run.\n\n"
         "XDG_DESKTOP_DIR=\"$HOME/Escritorio\"\nXDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\n"
         "XDG_TEMPLATES_DIR=\"$HOME/Plantillas\"\nXDG_PUBLICSHARE_DIR=\"$HOME/Público\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\nXDG_MUSIC_DIR=\"$HOME/Música\"\n"
         "XDG_PICTURES_DIR=\"$HOME/Imágenes\"\nXDG_VIDEOS_DIR=\"$HOME/Vídeos\"\n",
         std::nullopt},
        {"the last of two", "XDG_DOCUMENTS_DIR=\"$HOME/uno\"\nXDG_DOCUMENTS_DIR=\"$HOME/dos\"\n", std::nullopt},
        {"the home itself", "XDG_DOCUMENTS_DIR=\"$HOME\"\n", std::nullopt},
        {"the home with a slash", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", std::nullopt},
        {"no final line break", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"", std::nullopt},
        {"the root", "XDG_DOCUMENTS_DIR=\"/\"\n", std::nullopt},
        {"without quotes", "XDG_DOCUMENTS_DIR=$HOME/sin-comillas\n", std::nullopt},
        {"relative", "XDG_DOCUMENTS_DIR=\"relativa/docs\"\n", std::nullopt},
        {"$HOME glued to a name", "XDG_DOCUMENTS_DIR=\"$HOMEpegado\"\n", std::nullopt},
        {"empty quotes", "XDG_DOCUMENTS_DIR=\"\"\n", std::nullopt},
        {"Windows line ends", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\r\n", std::nullopt},
        {"a byte order mark", "\xef\xbb\xbfXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", std::nullopt},
        {"a space before the name", " XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", std::nullopt},
        {"a space after the quotes", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\" \n", std::nullopt},
        {"a quote inside", "XDG_DOCUMENTS_DIR=\"$HOME/a\"b\"\n", std::nullopt},
        {"another variable", "XDG_DOCUMENTS_DIR=\"$XDG_DATA_HOME/docs\"\n", std::nullopt},
        {"lower-case name", "XDG_documents_DIR=\"$HOME/Docs\"\n", std::nullopt},
        {"not UTF-8", "XDG_DOCUMENTS_DIR=\"$HOME/D\xf1\"\n", std::nullopt},
        {"a folder named like the file", std::nullopt, std::nullopt},
        {"a link to a file elsewhere", std::nullopt, std::nullopt},
        {"a link to nothing", std::nullopt, std::nullopt},
        {"another config folder, no file there", std::nullopt, (home.path() / "otra").string()},
        {"an empty config variable", std::nullopt, ""},
    };
    // The $HOME inside the cases' texts is written to the file as it stands; whoever reads the
    // file has to resolve it against this folder.
    set_environment("HOME", home.path().string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left, be it a file, a folder or a link. remove_all deletes
        // a link itself and not its target.
        std::filesystem::remove_all(home.path() / ".config");
        if (c.dirs_file) {
            std::filesystem::create_directories(dirs.parent_path());
            morvesk::test::write_file(dirs, *c.dirs_file);
        } else if (std::string(c.what) == "a folder named like the file") {
            // Creates a folder at the file's own path, so the path exists but holds no text to
            // read.
            std::filesystem::create_directories(dirs);
        } else if (std::string(c.what) == "a link to a file elsewhere") {
            std::filesystem::create_directories(dirs.parent_path());
            morvesk::test::write_file(home.path() / "dirs", "XDG_DOCUMENTS_DIR=\"$HOME/enlazada\"\n");
            std::filesystem::create_symlink(home.path() / "dirs", dirs);
        } else if (std::string(c.what) == "a link to nothing") {
            std::filesystem::create_directories(dirs.parent_path());
            // The target "ninguno" is never created; create_symlink doesn't need it to exist.
            std::filesystem::create_symlink(home.path() / "ninguno", dirs);
        }
        // Set in every round, also to nullopt, so that neither the machine's own value nor the
        // previous case's decides where the file is looked for.
        set_environment("XDG_CONFIG_HOME", c.config_home);
        // No expected path is spelled out: Qt's answer under the same environment and files is the
        // expectation.
        EXPECT_EQ(folders::documents(), qt().documents());
        EXPECT_EQ(morvesk::state::default_output_folder(), qt().documents() / "SunoAPI");
    }
}

TEST_F(Environment, EnvironmentTextAndItsPrintableFormAreQts)
{
    // Covers plain paths, invalid UTF-8, control characters, an invisible character and one
    // outside the basic plane. "\xff" and "b" are apart because b is a hex digit too.
    const std::vector<std::string> texts = {"/datos/app", "relativa", "C:\\Users\\ana", "José",
                                            "\xef\xbb\xbf" "bom", "a\xff" "b", "tab\there", "del\x7f",
                                            "línea\nnueva", "\xe2\x80\x8b" "ancho cero", "\xf0\x9f\x8e\xb5"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // The text is passed straight in, so no variable has to be set for this comparison.
        EXPECT_EQ(folders::from_environment(text), qt().from_environment(text));
        EXPECT_EQ(folders::printable(text), qt().printable(text));
    }
}

}  // namespace
