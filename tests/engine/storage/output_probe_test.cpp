/*
 * Tests the two checks made on an output folder: probe_output_folder tells whether files can be
 * saved there, and prepare_version_folder makes or accepts the folder for one version. Each test
 * runs a table of folder states and compares the returned Status with the expected outcome.
 * Afterwards it looks at the disk, since a probe must leave nothing behind and a refused version
 * folder must not lead to writes elsewhere.
 */
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/storage/output_probe.h"
#include "engine/storage/version_folder.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/special_files.h"
#include "support/temp_dir.h"

namespace morvesk {
namespace {

namespace fs = std::filesystem;

TEST(OutputProbe, FindsOutWhetherSongsCanBeSavedAndLeavesNothing)
{
    test::TempDir folder;
    test::write_file(folder.path() / "a file", "x");
    // The long name has 300 bytes, past the 255 that common file systems allow, so the system
    // itself reports the error. That must come back as a failed Status like the others.
    const struct {
        const char* name;
        fs::path path;
        bool writable;
    } cases[] = {
        {"a folder of ours", folder.path(), true},
        {"a missing folder", folder.path() / "missing", false},
        {"a file, not a folder", folder.path() / "a file", false},
        {"a name too long for the system", folder.path() / std::string(300, 'n'), false},
        {"a system folder no one writes in", "/proc", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Not every platform has /proc as a folder, and under Wine the path means something else,
        // so the case is left out there.
        if (c.path == "/proc" && (test::under_wine() || !fs::is_directory("/proc"))) {
            continue;
        }
        const Status probed = probe_output_folder(c.path);
        EXPECT_EQ(probed.ok(), c.writable) << (probed ? "" : probed.error());
        if (!probed) {
            EXPECT_FALSE(probed.error().empty());
        }
    }
    // The one entry left is "a file", made at the start. A count of 1 also shows that probing the
    // missing folder did not create it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
        << "the probe's file is gone";
}

// A version folder is written only where the output folder leads.
TEST(OutputProbe, VersionFolderIsNeverAFileNorALinkOut)
{
    // An empty problem means the folder must be accepted. What decides for a link is where it
    // leads: one to a folder inside the output is accepted, while one to another folder or to
    // nothing is refused with the same message.
    const struct {
        const char* name;
        std::function<bool(const fs::path& output, const fs::path& elsewhere)> make;  // false: cannot here
        std::optional<std::string> problem;
    } cases[] = {
        {"missing", [](const fs::path&, const fs::path&) { return true; }, std::nullopt},
        {"a folder", [](const fs::path& out, const fs::path&) { return fs::create_directory(out / "Version_1"); },
         std::nullopt},
        {"a file",
         [](const fs::path& out, const fs::path&) {
             test::write_file(out / "Version_1", "x");
             return true;
         },
         "Version_1 no es una carpeta"},
        {"a link out",
         [](const fs::path& out, const fs::path& elsewhere) { return test::make_symlink(elsewhere, out / "Version_1"); },
         "Version_1 es un enlace que sale de la carpeta de destino"},
        {"a dangling link",
         [](const fs::path& out, const fs::path&) { return test::make_symlink(out / "nowhere", out / "Version_1"); },
         "Version_1 es un enlace que sale de la carpeta de destino"},
        {"a link within",
         [](const fs::path& out, const fs::path&) {
             fs::create_directory(out / "inner");
             return test::make_symlink(out / "inner", out / "Version_1");
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir output;
        test::TempDir elsewhere;
        if (!c.make(output.path(), elsewhere.path())) {
            continue;
        }
        const Status ready = prepare_version_folder(output.path(), output.path() / "Version_1");
        // Turns the Status into an optional message, empty on success, so that one comparison
        // covers both the outcome and the exact text.
        EXPECT_EQ(ready ? std::nullopt : std::optional(ready.error()), c.problem);
        EXPECT_TRUE(fs::is_empty(elsewhere.path()));
        if (!c.problem) {
            // is_directory follows links, so this holds for a folder just made, one that was
            // already there and a link within the output.
            EXPECT_TRUE(fs::is_directory(output.path() / "Version_1"));
        }
    }
}

}  // namespace
}  // namespace morvesk
