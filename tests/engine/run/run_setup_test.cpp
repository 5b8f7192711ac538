/*
 * Tests what prepare_run makes of a RunRequest: either an error with a problem, title and message,
 * or a plan with the key, address, counts and output folder that a run would use. The tests go
 * from refusals to accepted requests and look at the disk after each call, because the folder is
 * made during preparation and a refusal must not leave one. They work in temporary folders, apart
 * from the cases that name the working folder or /proc. One test also changes an environment
 * variable of the whole process and has to put it back.
 */
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/run/run_setup.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace morvesk {
namespace {

namespace fs = std::filesystem;

// Given as the request's own address wherever the address is not what is tested; an accepted plan
// must hand it back unchanged. No test here starts a server behind it.
constexpr const char* LOOPBACK = "http://127.0.0.1:9";

// What a refused start shows, and that it leaves no folder behind.
TEST(RunSetup, RefusesWithTheTextsTheFrontEndsShowAndMakesNothing)
{
    // "a file" is a regular file, so no folder can be made below it. Neither level of
    // "nueva/carpeta" exists yet, so making even the first one would show.
    test::TempDir home;
    test::write_file(home.path() / "a file", "x");
    const fs::path fresh = home.path() / "nueva" / "carpeta";
    const TypedCounts counts{"5", "2"};
    const struct {
        const char* name;
        RunRequest request;
        SetupProblem problem;
        std::string title;
        std::string message;  // its start when the system's reason follows
    } cases[] = {
        {"no key", {"", counts, fresh, LOOPBACK}, SetupProblem::missing_key, "Falta la API Key",
         "Introduce tu API Key de Suno."},
        // The key is checked before the counts, as the user meets them.
        {"no key and counts that are no numbers", {"", TypedCounts{"abc", "2"}, fresh, LOOPBACK},
         SetupProblem::missing_key, "Falta la API Key", "Introduce tu API Key de Suno."},
        {"a line break in the key", {"clave\r\nX-Extra: 1", counts, fresh, LOOPBACK}, SetupProblem::invalid_key,
         "API Key inválida", "La API Key contiene caracteres no válidos."},
        {"a total that is no number", {"clave", TypedCounts{"12.5", "2"}, fresh, LOOPBACK},
         SetupProblem::invalid_counts, "Cantidad inválida", "Total y lote deben ser números."},
        {"an empty batch", {"clave", TypedCounts{"5", ""}, fresh, LOOPBACK}, SetupProblem::invalid_counts,
         "Cantidad inválida", "Total y lote deben ser números."},
        {"a folder inside a file", {"clave", counts, home.path() / "a file" / "canciones", LOOPBACK},
         SetupProblem::folder_not_made, "Carpeta de destino", "No se pudo crear la carpeta de destino «"},
        {"a folder no one writes in", {"clave", counts, fs::path("/proc"), LOOPBACK},
         SetupProblem::folder_not_writable, "Carpeta de destino", "No se puede escribir en la carpeta de destino: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case needs a real /proc, where not even a privileged user can create files; systems
        // without one, and Wine, skip it.
        if (c.request.output == fs::path("/proc") && (test::under_wine() || !fs::is_directory("/proc"))) {
            continue;
        }
        const auto plan = prepare_run(c.request);
        ASSERT_FALSE(plan.ok());
        EXPECT_EQ(plan.error().problem, c.problem);
        EXPECT_EQ(plan.error().title, c.title);
        EXPECT_TRUE(plan.error().message.starts_with(c.message)) << plan.error().message;
        // Looks for "nueva", not "carpeta", so that a path made only halfway is caught too.
        EXPECT_FALSE(fs::exists(fresh.parent_path()));
    }
}

// An address the key must not travel to is refused before the folder is made.
TEST(RunSetup, RefusedServiceAddressStopsBeforeTheFolder)
{
    test::TempDir home;
    // The request's own address is left empty below, so the one from the environment is what gets
    // judged.
    test::set_environment("MORVESK_API_BASE_URL", "http://example.com");
    const auto plan = prepare_run({"clave", std::nullopt, home.path() / "out", ""});
    // Cleared before the first assertion: a failing ASSERT leaves the test at once, and the
    // variable would stay set for the tests that follow in this process.
    test::set_environment("MORVESK_API_BASE_URL", std::nullopt);

    ASSERT_FALSE(plan.ok());
    EXPECT_EQ(plan.error().problem, SetupProblem::refused_address);
    EXPECT_EQ(plan.error().title, "Dirección del servicio no válida");
    EXPECT_NE(plan.error().message.find("MORVESK_API_BASE_URL"), std::string::npos) << plan.error().message;
    EXPECT_FALSE(fs::exists(home.path() / "out"));
}

// Counts outside the limits are moved to the nearest one, not refused: "0" and "50" give a total
// of 1 and a batch of 20, and a total too large for 64 bits gives 1000. Without counts both are 1.
// An empty output path and no output path differ: the first means ".", the second leaves the
// plan's folder empty and makes nothing.
TEST(RunSetup, AcceptedRequestGivesClampedCountsAndAReadyFolder)
{
    test::TempDir home;
    const fs::path fresh = home.path() / "nueva" / "carpeta";
    const struct {
        const char* name;
        std::optional<TypedCounts> counts;
        std::optional<fs::path> output;
        int total;
        int batch;
        std::optional<fs::path> folder;  // the plan's folder, made
    } cases[] = {
        {"counts in range", TypedCounts{"12", "5"}, fresh, 12, 5, fresh},
        {"counts clamped to the run's limits", TypedCounts{"0", "50"}, fresh, 1, 20, fresh},
        {"huge and negative counts", TypedCounts{"99999999999999999999", "-3"}, fresh, 1000, 1, fresh},
        {"an empty folder is the working folder", TypedCounts{"1", "1"}, fs::path(), 1, 1, fs::path(".")},
        // A recovery saves each song where its own run meant it to go.
        {"no folder asked for", std::nullopt, std::nullopt, 1, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the folder, so one found afterwards was made by this very call
        // and not by the case before.
        fs::remove_all(home.path() / "nueva");
        const auto plan = prepare_run({"clave", c.counts, c.output, LOOPBACK});
        ASSERT_TRUE(plan.ok()) << plan.error().message;
        EXPECT_EQ(plan->api_key, "clave");
        EXPECT_EQ(plan->base_url, LOOPBACK);
        EXPECT_EQ(plan->total, c.total);
        EXPECT_EQ(plan->batch, c.batch);
        EXPECT_EQ(plan->output, c.folder.value_or(fs::path()));
        if (c.folder) {
            EXPECT_TRUE(fs::is_directory(*c.folder));
            // The working folder may hold files of its own, so only a folder made here has to be
            // empty.
            EXPECT_TRUE(fs::is_empty(*c.folder) || *c.folder == ".") << "the probe leaves nothing";
        } else {
            EXPECT_FALSE(fs::exists(home.path() / "nueva"));
        }
    }
}

}  // namespace
}  // namespace morvesk
