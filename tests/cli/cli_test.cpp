/*
 * Checks the command line at two levels. The CliOptions tests call the parser and the bare-start
 * decision directly and compare results and texts. The CliRun tests launch the built program as a
 * child process against a local simulator of the service, and judge it by exit code, printed text,
 * files on disk and the requests the simulator recorded. A run test builds its simulator before
 * starting the program, because the child's environment carries the simulator's address. Runs
 * within one test share a temporary home, so settings, a saved key and pending songs can pass from
 * one to the next.
 */
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "engine/storage/path_text.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/shared_store.h"
#include "cli/cli_options.h"
#include "simulator/simulator.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

using namespace std::chrono_literals;
using morvesk::cli::parse_cli;
using morvesk::test::ChildProcess;
using morvesk::utf8_from_path;
namespace fs = std::filesystem;

// One row of the counts table. A refused row has no parsed value to compare, so its total and
// batch are filled with 0 and are not read.
struct CountCase {
    std::vector<std::string> args;
    int total;  // expected when valid
    int batch;
    bool bad_count;
};

TEST(CliOptions, CountsInRangeAreTakenAsGiven)
{
    // The empty row pins the defaults, 50 songs in batches of 20, and the third row takes the
    // largest total with the smallest batch. The refused rows hold texts that are not a plain run
    // of digits: 12.5, for one, must not be read as 12.
    const std::vector<CountCase> cases = {
        {{}, 50, 20, false},
        {{"--total", "12", "--batch", "5"}, 12, 5, false},
        {{"--total", "1000", "--batch", "1"}, 1000, 1, false},
        // A script's stray space or sign is shown, not read past, before a paid run.
        {{"--total", " 5"}, 0, 0, true},
        {{"--total", "5 "}, 0, 0, true},
        {{"--total", "+5"}, 0, 0, true},
        {{"--batch", "\t5"}, 0, 0, true},
        {{"--total", "abc"}, 0, 0, true},
        {{"--total", "12.5"}, 0, 0, true},
        {{"--total", ""}, 0, 0, true},
        {{"--batch", "-"}, 0, 0, true},
        {{"--total", "1 2"}, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto parsed = parse_cli(c.args);
        // The test of !parsed comes first so that error() is read on a refused result and not on a
        // good one. For 12.5 both sides are true; for 12 the left side stops at false.
        EXPECT_EQ(!parsed && parsed.error().bad_count, c.bad_count);
        if (c.bad_count) {
            EXPECT_FALSE(parsed.ok());
            EXPECT_EQ(parsed.error().text, "Cantidad inválida: Total y lote deben ser números.");
            // A refused result holds no options, so the comparisons through parsed-> below must
            // not be reached.
            continue;
        }
        ASSERT_TRUE(parsed.ok());
        EXPECT_EQ(parsed->total, c.total);
        EXPECT_EQ(parsed->batch, c.batch);
    }
}

// The command line refuses what the window would bend: a script's mistake is shown before
// anything is paid for.
TEST(CliOptions, OptionsOutOfRangeOrInConflictAreRefusedWithTheReason)
{
    // The values 0 and 1001 lie one step outside the range. The 30-digit number does not fit a
    // 64-bit integer, yet it must be reported as out of range and not as a text that is no number.
    // The same goes for -5, unlike +5 in the test above.
    const std::string total_range = "--total debe estar entre 1 y 1000.";
    const std::string batch_range = "--batch debe estar entre 1 y 20.";
    // The texts are compared whole, so rewording a message in the program means changing its row
    // here. The order of clashing options must not matter: --recover is refused both before
    // --total and after --output. The last model name has 17 letters, one over the limit.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--total", "0"}, total_range},
        {{"--total", "-5"}, total_range},
        {{"--total", "1001"}, total_range},
        {{"--total", "123456789012345678901234567890"}, total_range},
        {{"--batch", "0"}, batch_range},
        {{"--batch", "21"}, batch_range},
        {{"--output", ""}, "La carpeta de --output no puede estar vacía."},
        {{"--output", " \t "}, "La carpeta de --output no puede estar vacía."},
        {{"--total", "3", "--total", "4"}, "Opción repetida: --total."},
        {{"--output", "a", "--output", "b"}, "Opción repetida: --output."},
        {{"--recover", "--recover"}, "Opción repetida: --recover."},
        {{"--recover", "--total", "3"}, "--recover no se combina con --total, --batch ni --output."},
        {{"--output", "a", "--recover"}, "--recover no se combina con --total, --batch ni --output."},
        {{"--wav", "--wav"}, "Opción repetida: --wav."},
        {{"--recover", "--stems"}, "--recover no se combina con --wav ni --stems: termina lo que pidió cada ejecución."},
        {{"--model", "v5"}, "El modelo de --model no es válido: solo letras mayúsculas, cifras y _, de 1 a 16."},
        {{"--model", ""}, "El modelo de --model no es válido: solo letras mayúsculas, cifras y _, de 1 a 16."},
        {{"--model", "V5\",\"x"}, "El modelo de --model no es válido: solo letras mayúsculas, cifras y _, de 1 a 16."},
        {{"--model", "ABCDEFGHIJKLMNOPQ"},
         "El modelo de --model no es válido: solo letras mayúsculas, cifras y _, de 1 a 16."},
    };
    for (const auto& [args, error] : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const auto parsed = parse_cli(args);
        EXPECT_FALSE(parsed.ok());
        // On a result wrongly accepted error() must not be read. The empty string takes its place
        // and differs from each expected text, so the failure is reported and the loop goes on.
        EXPECT_EQ(parsed.ok() ? std::string() : parsed.error().text, error);
    }
}

// Without arguments: a run when typed at a prompt; after a double click the help, waiting
// for Enter only where a person can see the console and press it.
TEST(CliOptions, BareStartWaitsOnlyForAPersonAtAConsoleOfItsOwn)
{
    using morvesk::cli::BareStart;
    namespace cli = morvesk::cli;
    // The facts are given by position, so reordering the members of ConsoleFacts changes what a
    // row means. The two waiting rows differ in their second and third flags. Taking the console
    // host row and switching off its second, fourth or fifth flag turns the wait into a refusal.
    const struct {
        const char* name;
        cli::ConsoleFacts facts;
        BareStart start;
    } cases[] = {
        {"a prompt's console", {false, true, false, true, true}, BareStart::run},
        {"no console (POSIX, a pipe)", {}, BareStart::run},
        {"double click, console host", {true, true, false, true, true}, BareStart::help_and_wait},
        {"double click, Windows Terminal", {true, false, true, true, true}, BareStart::help_and_wait},
        {"hidden console (Task Scheduler, start /b)", {true, false, false, true, true}, BareStart::help_and_refuse},
        {"input from NUL or a pipe", {true, true, false, false, true}, BareStart::help_and_refuse},
        {"output to a file", {true, true, false, true, false}, BareStart::help_and_refuse},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cli::bare_start(c.facts), c.start) << c.name;
    }
}

TEST(CliOptions, ModelAndPaidExtrasAreTakenAsGiven)
{
    const auto parsed = parse_cli({"--model", "V4_5PLUS", "--stems", "--wav"});
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->model, "V4_5PLUS");
    EXPECT_TRUE(parsed->wav);
    EXPECT_TRUE(parsed->stems);
    const auto plain = parse_cli({});
    ASSERT_TRUE(plain.ok());
    // An absent --model stays empty instead of becoming a default name, so a run can still tell
    // that it has to look in the settings file.
    EXPECT_FALSE(plain->model);
    EXPECT_FALSE(plain->wav || plain->stems);
    // This name has 16 characters, the longest allowed; the same letters with one more are refused
    // in the range test.
    EXPECT_TRUE(parse_cli({"--model", "ABCDEFGHIJKLMNOP"}).ok());
}

TEST(CliOptions, UnknownOptionsAndMissingValuesAreRefused)
{
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--bogus"}, {"--total"}, {"--output"}, {"--api-key", "k"}}) {
        const auto parsed = parse_cli(args);
        EXPECT_FALSE(parsed.ok()) << args[0];
        // A missing value is a different mistake from a bad number: --total with nothing after it
        // must leave bad_count false, while --total followed by an empty text sets it.
        EXPECT_FALSE(!parsed && parsed.error().bad_count);
    }
}

// Gives each test a temporary home and the means to run the real program in it. GoogleTest makes a
// new fixture object for each test, so nothing in home passes between tests, while several runs
// inside one test do share it.
class CliRun : public ::testing::Test {
protected:
    static constexpr const char* KEY = "cli-secret-key-7f3a";

    // The store is shared beyond one fixture, so it is cleared on both sides of a test: before, so
    // that a leftover key cannot answer for a missing one, and after, so that this test leaves
    // none behind.
    CliRun() { morvesk::test::forget_key_in_shared_store(); }
    ~CliRun() override { morvesk::test::forget_key_in_shared_store(); }

    // An empty value leaves the variable unset.
    ChildProcess start(const morvesk::sim::Simulator& simulator, std::vector<std::string> args,
                       const std::string& key = KEY,
                       const std::map<std::string, std::string>& changes = {},
                       const fs::path& program = MORVESK_CLI_PATH)
    {
        // HOME and APPDATA both lead into the temporary home, so the program does not pick up the
        // settings or pending songs of whoever runs the tests. Tests that plant such files put
        // them in appdata/Morvesk below it.
        std::map<std::string, std::string> environment = {
            {"HOME", utf8_from_path(home.path())},
            {"APPDATA", utf8_from_path(home.path() / "appdata")},
            // No credential store: a key not in the environment can only come from the
            // settings file that earlier versions wrote.
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"},
            {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus"},
            {"MORVESK_API_BASE_URL", simulator.base_url()},
            {"MORVESK_API_KEY", key},
        };
        // Applied after the defaults, so an entry in changes replaces the one of the same name.
        // The refused-address test swaps the simulator's address for its own this way.
        for (const auto& [name, value] : changes) environment[name] = value;
        // A file of its own, so that no wait can read an earlier run's lines.
        const fs::path output = home.path() / ("cli-" + std::to_string(++runs) + ".out");
        return ChildProcess(program, args, environment, output);
    }

    // Where the credential store falls back to: the key as earlier versions saved it.
    void save_legacy_key(const std::string& key) const
    {
        // This must be the folder that start() hands over as APPDATA with Morvesk below it, or the
        // program would not find the key.
        const fs::path folder = home.path() / "appdata" / "Morvesk";
        fs::create_directories(folder);
        std::string escaped;
        for (const char c : key) {
            if (static_cast<unsigned char>(c) < 0x20) {
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
                escaped += code;
            } else {
                escaped += c;
            }
        }
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before a program is started.
        std::ofstream(folder / "suno-generator.json") << "{\"api_key\": \"" << escaped << "\"}";
    }

    static std::vector<fs::path> mp3_files(const fs::path& folder)
    {
        std::vector<fs::path> files;
        // The iterator would throw on a missing folder. An empty list lets the caller's size check
        // fail with a count instead.
        if (!fs::exists(folder)) return files;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.path().extension() == ".mp3") files.push_back(entry.path());
        }
        return files;
    }

    // The fixture is destroyed after the test's body has ended, so this folder outlasts the
    // simulator and the ChildProcess objects declared there.
    morvesk::test::TempDir home;
    int runs = 0;
};

// A batch size of 1 splits two songs into two batches, which is what makes a second batch appear
// in the output. Two songs with two versions each give the 4 files, two in each version folder.
TEST_F(CliRun, FinishesARunAndSavesEveryVersion)
{
    morvesk::sim::Options options;
    options.api_key = KEY;
    options.task_duration = 0ms;
    morvesk::sim::Simulator simulator(options);
    const fs::path output = home.path() / "canciones";

    auto cli = start(simulator, {"--total", "2", "--batch", "1", "--output", utf8_from_path(output)});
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

// The model comes from --model, else from the settings file, else V5; a settings value that
// is no model name refuses the run before anything is sent.
TEST_F(CliRun, ModelComesFromTheOptionOrTheSettings)
{
    // The last two rows share the same unusable setting. Alone it ends the run with code 2, but
    // with --model V4 the run succeeds, so a setting that is not needed must not be judged.
    const struct {
        const char* settings;  // the file's text; empty: no file
        std::vector<std::string> args;
        int exit_code;
        const char* sent;  // the model in the creation body; empty: nothing sent
    } cases[] = {
        {"", {}, 0, "V5"},
        {R"({"model": "V4_5"})", {}, 0, "V4_5"},
        {R"({"model": "V4_5"})", {"--model", "V4"}, 0, "V4"},
        {R"({"model": "v4.5"})", {}, 2, ""},
        {R"({"model": "v4.5"})", {"--model", "V4"}, 0, "V4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.settings) + " " + ::testing::PrintToString(c.args));
        morvesk::sim::Options options;
        options.api_key = KEY;
        options.task_duration = 0ms;
        options.versions = 1;
        morvesk::sim::Simulator simulator(options);
        const fs::path folder = home.path() / "appdata" / "Morvesk";
        // The cases share one home. Without this the first row's state, or a settings file from an
        // earlier row, would still be there for the next program.
        fs::remove_all(folder);
        if (*c.settings != '\0') {
            fs::create_directories(folder);
            std::ofstream(folder / "suno-generator.json") << c.settings;
        }
        std::vector<std::string> args = {"--total", "1", "--output", utf8_from_path(home.path() / "canciones")};
        args.insert(args.end(), c.args.begin(), c.args.end());

        auto cli = start(simulator, args);
        // An ASSERT leaves the whole test, so after a wrong exit code the remaining rows are not
        // run.
        ASSERT_EQ(cli.wait(60s), c.exit_code) << cli.output();

        std::string models;
        // Joins the bodies of the creation requests, so the search below works on the text as
        // sent. It expects no space after the colon, which ties it to the way the program writes
        // its JSON.
        for (const auto& request : simulator.requests()) {
            if (request.target == "/api/v1/generate") models += request.body;
        }
        if (*c.sent == '\0') {
            EXPECT_EQ(simulator.creation_requests(), 0u);
            EXPECT_NE(cli.output().find("El ajuste «model» de la configuración no es un nombre de modelo válido"),
                      std::string::npos)
                << cli.output();
        } else {
            EXPECT_NE(models.find(std::string("\"model\":\"") + c.sent + "\""), std::string::npos) << models;
        }
    }
}

TEST_F(CliRun, RefusesToStartWithoutKeyOrWithBadCounts)
{
    morvesk::sim::Simulator simulator;
    {
        // The empty key leaves the variable unset, and this home holds no saved key either, so the
        // program has nowhere left to find one.
        auto cli = start(simulator, {"--total", "3"}, /*key=*/"");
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
    // Checked once both children have ended, so no late request can slip past it.
    EXPECT_TRUE(simulator.requests().empty());
}

TEST_F(CliRun, RefusesCountsOutOfRangeAndUnwritableFoldersBeforeAnythingIsSent)
{
    morvesk::sim::Simulator simulator;
    // The rows are refused at different points: the first three by the option rules, the last by
    // trying the folder. For the folder only the start of the message is compared, up to the
    // colon.
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--total", "1001"}, "--total debe estar entre 1 y 1000."},
        {{"--batch", "0"}, "--batch debe estar entre 1 y 20."},
        {{"--recover", "--batch", "2"}, "--recover no se combina con --total, --batch ni --output."},
        {{"--total", "1", "--output", "/proc"}, "No se puede escribir en la carpeta de destino: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // On Linux /proc exists but takes no new files, even from root, so the row also holds
        // where the tests run with full rights. Elsewhere there may be no such folder, and the row
        // is passed over.
        if (c.args.back() == "/proc" && (morvesk::test::under_wine() || !fs::is_directory("/proc"))) {
            continue;
        }
        auto cli = start(simulator, c.args);
        EXPECT_EQ(cli.wait(30s), 2) << cli.output();
        EXPECT_NE(cli.output().find(c.line), std::string::npos) << cli.output();
    }
    EXPECT_TRUE(simulator.requests().empty());
}

// Answers lost after the songs were made: each asked for once, each said lost, exit 3.
TEST_F(CliRun, LostAnswersAreNeverAskedAgainAndEndWithThree)
{
    morvesk::sim::Options options;
    options.api_key = KEY;
    options.task_duration = 0ms;
    options.versions = 1;
    // With a rate of 1.0 and a single kind of fault in the list, no creation request is spared.
    options.fault_rate = 1.0;
    options.faults = {morvesk::sim::Fault::GatewayTimeout};
    morvesk::sim::Simulator simulator(options);
    auto cli = start(simulator, {"--total", "2", "--output", utf8_from_path(home.path() / "out")});
    EXPECT_EQ(cli.wait(60s), 3) << cli.output();
    // Two songs must mean exactly two requests. One repeated request would make it three, and
    // could pay for a song twice.
    EXPECT_EQ(simulator.creation_requests(), 2u);
    std::size_t lost = 0;
    // Each search starts one character after the last hit; starting at the hit itself would find
    // it again without end.
    for (std::size_t at = cli.output().find(" se perdió después de enviarla: "); at != std::string::npos;
         at = cli.output().find(" se perdió después de enviarla: ", at + 1)) {
        ++lost;
    }
    EXPECT_EQ(lost, 2u) << cli.output();
    EXPECT_NE(cli.output().find("2 canción(es) se enviaron y su respuesta se perdió"), std::string::npos)
        << cli.output();
}

// Whatever sits where the journal goes, the run goes on without it after one line.
TEST_F(CliRun, JournalPathThatIsNoFileMeansNoJournal)
{
    morvesk::sim::Options options;
    options.api_key = KEY;
    options.task_duration = 0ms;
    options.versions = 1;
    morvesk::sim::Simulator simulator(options);
    // A folder with the journal's name cannot be opened as a file whatever rights the tests run
    // with, which removing permissions would not ensure for root.
    fs::create_directories(home.path() / "appdata" / "Morvesk" / "suno-journal.jsonl");
    const fs::path out = home.path() / "out";
    auto cli = start(simulator, {"--total", "1", "--output", utf8_from_path(out)});
    EXPECT_EQ(cli.wait(60s), 0) << cli.output();
    EXPECT_NE(cli.output().find("No se puede usar la lista de canciones pendientes ("), std::string::npos)
        << cli.output();
    EXPECT_NE(cli.output().find("Proceso finalizado: 1 canciones y 1 archivos descargados."), std::string::npos)
        << cli.output();
}

// morvesk-cli | head: the reader goes after one line, the run goes on to its end.
TEST_F(CliRun, ClosedOutputOnlyStopsThePrinting)
{
    if (morvesk::test::under_wine() || !fs::exists("/bin/sh"))
        GTEST_SKIP() << "needs a POSIX shell to make the pipe";
    morvesk::sim::Options options;
    options.api_key = KEY;
    options.task_duration = 0ms;
    morvesk::sim::Simulator simulator(options);
    const fs::path out = home.path() / "out";
    // After -c and its script, sh takes the next arguments as $0 and $1, here the program and the
    // output folder, so paths need no quoting of their own. The program's exit code goes to stderr
    // because stdout is the pipe that head has closed. The shell itself returns the status of
    // head, the last command in the pipe.
    auto shell = start(simulator,
                       {"-c", "( \"$0\" --total 2 --batch 1 --output \"$1\"; echo \"salida=$?\" >&2 ) | head -n 1",
                        MORVESK_CLI_PATH, utf8_from_path(out)},
                       KEY, {}, "/bin/sh");
    EXPECT_EQ(shell.wait(120s), 0) << shell.output();
    EXPECT_NE(shell.output().find("salida=0"), std::string::npos) << shell.output();
    // Both songs must be on disk although head leaves after one line; the exit code alone would
    // not show that the work was done.
    EXPECT_EQ(mp3_files(out / "Version_1").size(), 2u);
}

TEST_F(CliRun, ExitCodeTellsWhetherEverySongWasSaved)
{
    // The two faults strike at different steps, the task's result and the fetching of its audio.
    // Both leave nothing saved, so they must end alike, with code 3 and 0 songs.
    const struct {
        const char* name;
        morvesk::sim::Fault fault;
    } cases[] = {
        {"task ends without audio", morvesk::sim::Fault::TerminalStatus},
        {"audio cannot be fetched", morvesk::sim::Fault::Audio404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        morvesk::sim::Options options;
        options.api_key = KEY;
        options.task_duration = 0ms;
        options.fault_rate = 1.0;
        options.faults = {c.fault};
        morvesk::sim::Simulator simulator(options);
        auto cli = start(simulator, {"--total", "1", "--output", utf8_from_path(home.path() / "out")});
        EXPECT_EQ(cli.wait(60s), 3) << cli.output();
        EXPECT_NE(cli.output().find("Proceso finalizado: 0 canciones"), std::string::npos)
            << cli.output();
    }
}

// A version the service gave that found no place on the disk is not a saved song.
TEST_F(CliRun, UnsavedVersionEndsWithExitThreeAndSaysWhatIsPending)
{
    morvesk::sim::Options options;
    options.api_key = KEY;
    options.task_duration = 0ms;
    options.versions = 2;
    morvesk::sim::Simulator simulator(options);
    const fs::path out = home.path() / "out";
    fs::create_directories(out);
    // A file with this name keeps the folder of the same name from being made, so one of the two
    // versions has nowhere to go. The other is still saved, hence 1 song and 1 file in the closing
    // line.
    morvesk::test::write_file(out / "Version_1", "a file where a folder should be");

    auto cli = start(simulator, {"--total", "1", "--output", utf8_from_path(out)});
    EXPECT_EQ(cli.wait(60s), 3) << cli.output();
    EXPECT_NE(cli.output().find("1 versión(es) no se pudieron guardar; quedan pendientes para la próxima "
                                "recuperación."),
              std::string::npos)
        << cli.output();
    EXPECT_NE(cli.output().find("Proceso finalizado: 1 canciones y 1 archivos descargados."), std::string::npos)
        << cli.output();
}

TEST_F(CliRun, HelpListsTheExitCodes)
{
    morvesk::sim::Simulator simulator;
    auto cli = start(simulator, {"--help"});
    EXPECT_EQ(cli.wait(30s), 0);
    const std::string text = cli.output();
    // The spaces around each code keep it from matching inside a longer number: the 2 must not be
    // found in a 20.
    for (const char* code : {"  0 ", "  2 ", "  3 ", "  130 "}) {
        EXPECT_NE(text.find(code), std::string::npos) << code << "\n" << text;
    }
}

TEST_F(CliRun, RefusedAddressStopsBeforeAnythingIsSent)
{
    morvesk::sim::Options options;
    options.api_key = KEY;
    morvesk::sim::Simulator simulator(options);
    // Takes the port with its colon. The search runs from the end because the address has an
    // earlier colon after its scheme.
    const std::string port = simulator.base_url().substr(simulator.base_url().rfind(':'));
    const struct {
        std::string url;
        std::string why;
    } cases[] = {
        {"http://example.com", "usa http hacia otro equipo"},
        {"http://localhost@example.com" + port, "usa http hacia otro equipo"},
        {"ftp://127.0.0.1" + port, "no usa https"},
        {"file:///etc/passwd", "no es una dirección válida"},
        {"127.0.0.1" + port, "no es una dirección válida"},
        {"https://exa mple.com", "no es una dirección válida"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto cli = start(simulator, {"--total", "1", "--output", utf8_from_path(home.path() / "out")},
                         KEY, {{"MORVESK_API_BASE_URL", c.url}});
        EXPECT_EQ(cli.wait(30s), 2) << cli.output();
        const std::string text = cli.output();
        EXPECT_NE(text.find("MORVESK_API_BASE_URL " + c.why), std::string::npos) << text;
        EXPECT_EQ(text.find("Lote 1"), std::string::npos) << text;
        EXPECT_EQ(text.find(KEY), std::string::npos) << text;
    }
    EXPECT_TRUE(simulator.requests().empty());
    // The refusal must come before the output folder is made. The cases share one home, so a
    // folder made by one of them would still be here.
    EXPECT_FALSE(fs::exists(home.path() / "out"));
}

TEST_F(CliRun, KeyWithControlCharactersIsRefusedBeforeAnythingIsSent)
{
    morvesk::sim::Simulator simulator;
    // Sent in a header as it stands, this text would end the key's line and begin a second header,
    // so the key has to be refused whole.
    const std::string injected = "\r\nX-Injected: 1";
    const struct {
        std::string key;
        bool from_store;
    } cases[] = {
        {KEY + injected, false},
        {KEY + std::string("\nX-Injected: 1"), false},
        {std::string("cli\tkey"), false},
        {std::string("cli\x1b[2Jkey"), false},
        {std::string("cli\x7fkey"), false},
        {KEY + injected, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.key) + (c.from_store ? " from the store" : ""));
        // The saved file stays in home from here on. The row that needs it is the last, so the
        // others run without it, and its empty environment key sends the program to the saved one.
        if (c.from_store) save_legacy_key(c.key);
        auto cli = start(simulator, {"--total", "1", "--output", utf8_from_path(home.path() / "out")},
                         c.from_store ? "" : c.key);
        EXPECT_EQ(cli.wait(60s), 2) << cli.output();
        EXPECT_NE(cli.output().find("La API Key contiene caracteres no válidos."), std::string::npos)
            << cli.output();
    }
    EXPECT_TRUE(simulator.requests().empty());
}

TEST_F(CliRun, FirstSignalIsAcknowledgedThenStopsAfterTheTaskInHand)
{
    if (morvesk::test::under_wine())
        GTEST_SKIP() << "Wine delivers no console control event to a program without a console of its own";
    morvesk::sim::Options options;
    options.api_key = KEY;
    options.task_duration = 1h;  // the run sits in its wait until stopped
    morvesk::sim::Simulator simulator(options);
    const fs::path output = home.path() / "out";
    struct Case {
        morvesk::test::StopSignal signal;
        bool key_from_store;  // the store's lookup starts threads of its own
    };
    const auto signals = morvesk::test::stop_signals();
    // With three stop signals this makes five cases: three with the key in the environment, then
    // two with the key from the store. The min below covers a platform that offers fewer than two.
    std::vector<Case> cases;
    for (const auto& signal : signals) cases.push_back({signal, false});
    // With the store's threads running as well, the first two ways are enough.
    for (std::size_t i = 0; i < std::min<std::size_t>(2, signals.size()); ++i) cases.push_back({signals[i], true});
    save_legacy_key(KEY);
    std::size_t sent_and_pending = 0;  // each stopped run leaves the two songs it waited for
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.signal.name) + (c.key_from_store ? ", key from the store" : ""));
        // Each run sends one batch of 2 of its 4 songs before it is stopped. The pending songs add
        // up in the shared home, so the third run has to report 6.
        sent_and_pending += 2;
        auto cli = start(simulator, {"--total", "4", "--batch", "2", "--output", utf8_from_path(output)},
                         c.key_from_store ? "" : KEY);
        // The signal must come after the first batch is sent; an earlier one would leave fewer
        // songs pending and break the count.
        EXPECT_TRUE(cli.wait_for_output("esperando y descargando 2 resultados", 60s))
            << cli.output();
        cli.signal(c.signal.number);
        EXPECT_EQ(cli.wait(30s), 130);
        const std::string text = cli.output();
        const auto acknowledged = text.find("Deteniendo después de la tarea actual…");
        const auto stopped = text.find("Proceso detenido.");
        EXPECT_NE(acknowledged, std::string::npos) << text;
        EXPECT_NE(stopped, std::string::npos) << text;
        // A text not found gives npos, the largest value, so this line alone would pass with the
        // closing message missing. The checks above rule that out.
        EXPECT_LT(acknowledged, stopped) << text;
        EXPECT_EQ(text.find("Lote 2:"), std::string::npos) << text;
        // The songs paid for are kept, and the user learns where they come from.
        const auto pending = text.find(std::to_string(sent_and_pending) +
                                       " canción(es) ya enviada(s) quedan pendientes; se descargarán con --recover o "
                                       "al pulsar «Iniciar generación» en la ventana.");
        EXPECT_NE(pending, std::string::npos) << text;
        EXPECT_GT(pending, stopped) << text;
    }
}

TEST_F(CliRun, FirstSignalEndsTheWaitForTheNetworkAtOnce)
{
    if (morvesk::test::under_wine())
        GTEST_SKIP() << "Wine delivers no console control event to a program without a console of its own";
    morvesk::sim::Options options;
    options.api_key = KEY;
    morvesk::sim::Simulator simulator(options);
    simulator.vanish();  // the shipped timings probe every 30 s for 2 h: only the signal ends this
    auto cli = start(simulator, {"--total", "2", "--output", utf8_from_path(home.path() / "out")});
    // Waiting for this line puts the signal inside the wait for the network and not in the
    // start-up before it.
    EXPECT_TRUE(cli.wait_for_output("Sin conexión con el servicio; se reintentará cada 30 s.", 60s)) << cli.output();
    cli.signal(SIGINT);
    EXPECT_EQ(cli.wait(30s), 130);
    EXPECT_NE(cli.output().find("Proceso detenido."), std::string::npos) << cli.output();
}

TEST_F(CliRun, SecondSignalExitsAtOnce)
{
    if (morvesk::test::under_wine())
        GTEST_SKIP() << "Wine delivers no console control event to a program without a console of its own";
    morvesk::sim::Options options;
    options.api_key = KEY;
    morvesk::sim::Simulator simulator(options);
    // A creation answer trickling in keeps the run busy: a stop never cuts a creation that
    // may be paid for, so only the second signal can end it now.
    simulator.script("create", {200, "application/json", std::string(1000, ' ') + "{}", {},
                                morvesk::sim::Canned::Flow::Trickle, 200ms});
    auto cli = start(simulator, {"--total", "1", "--output", utf8_from_path(home.path() / "out")});
    // The simulator has counted the request but its slow answer is still under way, so the signals
    // fall in the middle of the creation.
    ASSERT_TRUE(morvesk::test::wait_until([&simulator] { return simulator.creation_requests() > 0; }, 60s))
        << cli.output();
    cli.signal(SIGINT);
    // Pending signals of the same kind can merge into one on POSIX systems. Seeing the first
    // acknowledged makes sure that the next counts as the second.
    ASSERT_TRUE(cli.wait_for_output("Deteniendo", 30s));
    cli.signal(SIGINT);
    EXPECT_EQ(cli.wait(30s), 130);
    // Both ways of stopping exit with 130, so the absence of the closing message is what tells
    // this abrupt end from an orderly one.
    EXPECT_EQ(cli.output().find("Proceso detenido."), std::string::npos) << cli.output();
}

// Tells whether a download in progress has left its file below folder. It is polled while the
// program works there, so errors are collected, not thrown: a folder that does not exist yet
// counts as holding none, and the caller asks again.
bool holds_part_file(const fs::path& folder)
{
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // The extension is what follows the last dot, so song.mp3.part is found too.
        if (it->path().extension() == ".part") return true;
    }
    return false;
}

TEST_F(CliRun, SecondSignalDuringADownloadLeavesNoPartFile)
{
    if (morvesk::test::under_wine())
        GTEST_SKIP() << "Wine delivers no console control event to a program without a console of its own";
    morvesk::sim::Options options;
    options.api_key = KEY;
    options.task_duration = 0ms;
    options.versions = 1;
    morvesk::sim::Simulator simulator(options);
    // A trickling body keeps the download in hand; a stop request lets it run to its end.
    morvesk::sim::Canned trickle{200, "audio/mpeg", "ID3" + std::string(100'000, 'a')};
    trickle.flow = morvesk::sim::Canned::Flow::Trickle;
    trickle.trickle_interval = 100ms;
    simulator.script("audio", trickle);
    const fs::path out = home.path() / "out";
    auto cli = start(simulator, {"--total", "1", "--output", utf8_from_path(out)});
    // Makes sure there is a part file to remove; otherwise the final check could pass on a
    // download that never began.
    ASSERT_TRUE(morvesk::test::wait_until([&] { return holds_part_file(out); }, 60s))
        << cli.output();

    cli.signal(SIGINT);
    ASSERT_TRUE(cli.wait_for_output("Deteniendo", 30s)) << cli.output();
    cli.signal(SIGINT);

    EXPECT_EQ(cli.wait(30s), 130);
    EXPECT_FALSE(holds_part_file(out));
}

#ifdef _WIN32
// Logging off or shutting down reaches a program that loaded user32 only through its
// windows, never its console handler: it ends as at a second Ctrl-C, its part file gone.
TEST_F(CliRun, LogoffDuringADownloadLeavesNoPartFile)
{
    morvesk::sim::Options options;
    options.api_key = KEY;
    options.task_duration = 0ms;
    options.versions = 1;
    morvesk::sim::Simulator simulator(options);
    morvesk::sim::Canned trickle{200, "audio/mpeg", "ID3" + std::string(100'000, 'a')};
    trickle.flow = morvesk::sim::Canned::Flow::Trickle;
    trickle.trickle_interval = 100ms;
    simulator.script("audio", trickle);
    const fs::path out = home.path() / "out";
    auto cli = start(simulator, {"--total", "1", "--output", utf8_from_path(out)});
    ASSERT_TRUE(morvesk::test::wait_until([&] { return holds_part_file(out); }, 60s)) << cli.output();

    // One session end takes the place of the two signals, with no acknowledgement awaited in
    // between, and must lead to the same exit code and the same clean-up.
    ASSERT_TRUE(cli.end_session(30s)) << "no window heard the session end";
    EXPECT_EQ(cli.wait(30s), 130);
    EXPECT_FALSE(holds_part_file(out));
}
#endif

}  // namespace
