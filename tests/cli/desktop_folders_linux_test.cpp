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

const morvesk::cli::DesktopModule& qt()
{
    const auto module = morvesk::cli::desktop_module();
    if (!module) throw std::runtime_error(module.error());
    return **module;
}

class Environment : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "APPDATA"}) set_environment(name, saved_[name]);
    }
    std::map<std::string, std::optional<std::string>> saved_ = {
        {"HOME", value("HOME")}, {"XDG_CONFIG_HOME", value("XDG_CONFIG_HOME")}, {"APPDATA", value("APPDATA")}};

private:
    static std::optional<std::string> value(const char* name)
    {
        const char* set = std::getenv(name);
        return set ? std::optional<std::string>(set) : std::nullopt;
    }
};

TEST_F(Environment, HomeIsWhatQtNamesForEveryShapeOfTheVariable)
{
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
        EXPECT_EQ(morvesk::state::journal_file().parent_path().parent_path(), qt().home() / ".morvesk");
    }
}

TEST_F(Environment, DocumentsIsWhatQtNamesWithOrWithoutTheUserDirsFile)
{
    morvesk::test::TempDir home;
    const std::filesystem::path dirs = home.path() / ".config" / "user-dirs.dirs";
    struct Case {
        const char* what;
        std::optional<std::string> dirs_file;  // nothing: no file
        std::optional<std::string> config_home;
    };
    const std::vector<Case> cases = {
        {"no file", std::nullopt, std::nullopt},
        {"a moved folder", "XDG_DESKTOP_DIR=\"$HOME/Escritorio\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n", std::nullopt},
        {"an absolute one", "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n", std::nullopt},
        {"a file without it", "# nada\nXDG_MUSIC_DIR=\"$HOME/Música\"\n", std::nullopt},
        {"another config folder, no file there", std::nullopt, (home.path() / "otra").string()},
        {"an empty config variable", std::nullopt, ""},
    };
    set_environment("HOME", home.path().string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(home.path() / ".config");
        if (c.dirs_file) {
            std::filesystem::create_directories(dirs.parent_path());
            morvesk::test::write_file(dirs, *c.dirs_file);
        }
        set_environment("XDG_CONFIG_HOME", c.config_home);
        EXPECT_EQ(folders::documents(), qt().documents());
        EXPECT_EQ(morvesk::state::default_output_folder(), qt().documents() / "SunoAPI");
    }
}

TEST_F(Environment, EnvironmentTextAndItsPrintableFormAreQts)
{
    const std::vector<std::string> texts = {"/datos/app", "relativa", "C:\\Users\\ana", "José",
                                            "\xef\xbb\xbf" "bom", "a\xff" "b", "tab\there", "del\x7f",
                                            "línea\nnueva", "\xe2\x80\x8b" "ancho cero", "\xf0\x9f\x8e\xb5"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(folders::from_environment(text), qt().from_environment(text));
        EXPECT_EQ(folders::printable(text), qt().printable(text));
    }
}

}  // namespace
