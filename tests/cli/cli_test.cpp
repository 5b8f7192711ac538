#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "cli/cli_options.h"
#include "simulator/simulator.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using morvesk::cli::parse_cli;
using morvesk::test::ChildProcess;
namespace fs = std::filesystem;

struct CountCase {
    std::vector<std::string> args;
    int total;  // expected when valid
    int batch;
    bool bad_count;
};

TEST(CliOptions, CountsFollowTheWindowsRules)
{
    const std::vector<CountCase> cases = {
        {{}, 50, 20, false},
        {{"--total", " 12 ", "--batch", "\t5"}, 12, 5, false},
        {{"--total", "0"}, 1, 20, false},
        {{"--total", "5000"}, 1000, 20, false},
        {{"--total", "99999999999999999999999"}, 1000, 20, false},
        {{"--batch", "50"}, 50, 20, false},
        {{"--batch", "-3"}, 50, 1, false},
        {{"--total", "+7"}, 7, 20, false},
        {{"--total", "abc"}, 0, 0, true},
        {{"--total", "12.5"}, 0, 0, true},
        {{"--total", ""}, 0, 0, true},
        {{"--batch", "-"}, 0, 0, true},
        {{"--total", "1 2"}, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto parsed = parse_cli(c.args);
        EXPECT_EQ(parsed.bad_count, c.bad_count);
        if (c.bad_count) {
            EXPECT_FALSE(parsed.options);
            EXPECT_EQ(parsed.error, "Cantidad inválida: Total y lote deben ser números.");
            continue;
        }
        ASSERT_TRUE(parsed.options);
        EXPECT_EQ(parsed.options->total, c.total);
        EXPECT_EQ(parsed.options->batch, c.batch);
    }
}

TEST(CliOptions, UnknownOptionsAndMissingValuesAreRefused)
{
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--bogus"}, {"--total"}, {"--output"}, {"--api-key", "k"}}) {
        const auto parsed = parse_cli(args);
        EXPECT_FALSE(parsed.options) << args[0];
        EXPECT_FALSE(parsed.bad_count);
    }
}

class CliRun : public ::testing::Test {
protected:
    static constexpr const char* KEY = "cli-secret-key-7f3a";

    std::map<std::string, std::string> environment(const morvesk::sim::Simulator& simulator,
                                                   bool with_key = true) const
    {
        return {
            {"HOME", home.path().string()},
            {"APPDATA", (home.path() / "appdata").string()},
            // No credential store: the key can only come from the environment.
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"},
            {"MORVESK_API_BASE_URL", simulator.base_url()},
            {"MORVESK_API_KEY", with_key ? KEY : ""},
        };
    }

    ChildProcess start(const morvesk::sim::Simulator& simulator, std::vector<std::string> args,
                       bool with_key = true)
    {
        return ChildProcess(MORVESK_CLI_PATH, args, environment(simulator, with_key),
                            home.path() / "cli.out");
    }

    static std::vector<fs::path> mp3_files(const fs::path& folder)
    {
        std::vector<fs::path> files;
        if (!fs::exists(folder)) return files;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.path().extension() == ".mp3") files.push_back(entry.path());
        }
        return files;
    }

    morvesk::test::TempDir home;
};

TEST_F(CliRun, FinishesARunAndSavesEveryVersion)
{
    morvesk::sim::Options options;
    options.api_key = KEY;
    options.task_duration = 0ms;
    morvesk::sim::Simulator simulator(options);
    const fs::path output = home.path() / "canciones";

    auto cli = start(simulator, {"--total", "2", "--batch", "1", "--output", output.string()});
    ASSERT_EQ(cli.wait(60s), 0) << cli.output();

    const std::string text = cli.output();
    EXPECT_NE(text.find("Lote 2: enviando 1 canciones."), std::string::npos) << text;
    EXPECT_NE(text.find("2 de 2 canciones completadas"), std::string::npos) << text;
    EXPECT_NE(text.find("Proceso finalizado: 2 canciones y 4 archivos descargados."),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find(KEY), std::string::npos) << "the key must never be printed";
    EXPECT_EQ(mp3_files(output / "Version_1").size(), 2u);
    EXPECT_EQ(mp3_files(output / "Version_2").size(), 2u);
}

TEST_F(CliRun, RefusesToStartWithoutKeyOrWithBadCounts)
{
    morvesk::sim::Simulator simulator;
    {
        auto cli = start(simulator, {"--total", "3"}, /*with_key=*/false);
        EXPECT_EQ(cli.wait(30s), 2);
        EXPECT_NE(cli.output().find("Falta la API Key: Introduce tu API Key de Suno."),
                  std::string::npos)
            << cli.output();
    }
    {
        auto cli = start(simulator, {"--batch", "muchas"});
        EXPECT_EQ(cli.wait(30s), 2);
        EXPECT_NE(cli.output().find("Cantidad inválida: Total y lote deben ser números."),
                  std::string::npos);
    }
    EXPECT_TRUE(simulator.requests().empty());
}

TEST_F(CliRun, FirstInterruptStopsAfterTheTaskInHandSecondExitsAtOnce)
{
    morvesk::sim::Options options;
    options.api_key = KEY;
    options.task_duration = 1h;  // the run sits in its wait until stopped
    morvesk::sim::Simulator simulator(options);
    const fs::path output = home.path() / "out";
    {
        auto cli = start(simulator, {"--total", "4", "--batch", "2", "--output", output.string()});
        ASSERT_TRUE(cli.wait_for_output("esperando y descargando 2 resultados", 60s))
            << cli.output();
        cli.signal(SIGINT);
        EXPECT_EQ(cli.wait(30s), 130);
        const std::string text = cli.output();
        EXPECT_NE(text.find("Proceso detenido."), std::string::npos) << text;
        EXPECT_EQ(text.find("Lote 2:"), std::string::npos) << text;
    }
    {
        // Three refused submissions keep the run busy in its 4 s retry pauses, which a
        // stop request does not shorten; only the second interrupt can end it now.
        for (int i = 0; i < 3; ++i) {
            simulator.script("create", {502, "text/html", "<html>Bad Gateway</html>"});
        }
        auto cli = start(simulator, {"--total", "1", "--output", output.string()});
        ASSERT_TRUE(cli.wait_for_output("intento 1/3", 60s)) << cli.output();
        cli.signal(SIGINT);
        ASSERT_TRUE(cli.wait_for_output("Deteniendo", 30s));
        cli.signal(SIGINT);
        EXPECT_EQ(cli.wait(30s), 130);
        EXPECT_EQ(cli.output().find("Proceso detenido."), std::string::npos) << cli.output();
    }
}

}  // namespace
