#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/storage/output_probe.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace morvesk {
namespace {

namespace fs = std::filesystem;

TEST(OutputProbe, FindsOutWhetherSongsCanBeSavedAndLeavesNothing)
{
    test::TempDir folder;
    test::write_file(folder.path() / "a file", "x");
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
        if (c.path == "/proc" && (test::under_wine() || !fs::is_directory("/proc"))) {
            continue;
        }
        const std::optional<std::string> failure = probe_output_folder(c.path);
        EXPECT_EQ(!failure.has_value(), c.writable) << failure.value_or("");
        if (failure) {
            EXPECT_FALSE(failure->empty());
        }
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
        << "the probe's file is gone";
}

}  // namespace
}  // namespace morvesk
