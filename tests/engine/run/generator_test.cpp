/*
 * Runs whole Generator runs against a simulated service and checks what they leave behind: log
 * lines, progress pairs, saved files, catalogue rows and request counts. A test starts the
 * simulator, may script canned answers that are used up before the simulator's own, then builds a
 * generator tied to the fixture's sinks, stop flag and output folder. The run picks its own song
 * titles, so expected logs are rebuilt afterwards from the titles the log reported. Tests that
 * loop over cases share one fixture and must reset the recorder, the folders and, where used, the
 * stop flag between cases.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/run/composer.h"
#include "engine/run/generator.h"
#include "engine/run/time_left.h"
#include "engine/storage/path_text.h"
#include "engine/text/clean_filename.h"
#include "engine_test_support.h"
#include "support/saved_songs.h"
#include "simulator/simulator.h"
#include "support/files.h"
#include "support/special_files.h"
#include "support/wait.h"
#include "support/temp_dir.h"
#include "title_catalogue.h"

namespace morvesk {
namespace {

using namespace std::chrono_literals;
using test::lines_match;
using Lines = std::vector<std::string>;

// Files in the folder besides the songs' timed lyrics.
std::size_t files_in(const std::filesystem::path& folder)
{
    // The error_code overload gives an end iterator when the folder is missing or cannot be
    // opened, so such a folder counts as 0 instead of throwing. Cases whose song fails before any
    // version folder is made rely on that.
    std::error_code ignored;
    std::size_t count = 0;
    for (auto entry = std::filesystem::directory_iterator(folder, ignored);
         entry != std::filesystem::directory_iterator(); ++entry) {
        // The comparison adds 0 or 1, so a folder with "a.mp3" and "a.lrc" counts 1. Whatever else
        // is there counts too, links and leftover ".part" files included, which is how a download
        // that was not cleaned up would show.
        count += entry->path().extension() != ".lrc";
    }
    return count;
}

// The run and the test share these members while the run is going: a stop set by the test, or from
// inside a log line, must reach the generator. A test that wants to react to lines has to replace
// log before it calls generator(), which passes the sink on at construction.
class GeneratorTest : public testing::Test {
protected:
    // Each call replaces the simulator, so scripted answers and the request list start from
    // nothing. Without credits the expected logs have no "Créditos" lines. The key is the one the
    // service accepts, while generator() sends API_KEY whatever is given here, so another value
    // makes a refused key.
    void start_simulator(int versions, std::chrono::milliseconds task_duration = 0ms,
                         std::optional<long long> credits = std::nullopt, const std::string& key = test::API_KEY)
    {
        sim::Options options;
        options.api_key = key;
        options.credits = credits;
        options.versions = versions;
        options.task_duration = task_duration;
        options.audio_seconds = 0.5;
        simulator = std::make_unique<sim::Simulator>(options);
    }

    // Needs start_simulator() first, since the address is read from the running simulator; after a
    // restart a new generator is needed as well. The same timings go to the client and to the run,
    // so a test that shortens or lengthens one changes it for both.
    Generator generator(int total, int batch_size, Timings timings = test::fast_timings())
    {
        return Generator(SunoClient(test::API_KEY, log, simulator->base_url(), timings),
                         output.path(), total, batch_size, log, recorder.progress_sink(), stop, timings);
    }

    std::vector<std::string> sent_titles() const
    {
        std::vector<std::string> titles;
        for (const std::string& line : recorder.lines) {
            if (line.starts_with("Enviada: ")) {
                // "Enviada: " is 9 bytes long, so "Enviada: Luna" gives "Luna". Titles come out in
                // the order the service accepted them, and a song whose creation was refused has
                // no entry.
                titles.push_back(line.substr(9));
            }
        }
        return titles;
    }

    // The lines of a run made of one batch, with the given lines for each song.
    Lines one_batch_run(const std::function<Lines(const std::string& title, const std::string& stem)>& song_lines,
                        const std::string& last_line) const
    {
        // To be called after the run, because titles and their count are taken from the recorded
        // log. The amount in both batch headers is therefore the number of accepted songs, which
        // fits runs where no creation was refused or cut off.
        const std::vector<std::string> titles = sent_titles();
        const std::string amount = std::to_string(titles.size());
        Lines lines{"Lote 1: enviando " + amount + " canciones."};
        for (const std::string& title : titles) {
            lines.push_back("Enviada: " + title);
        }
        lines.push_back("Lote 1: esperando y descargando " + amount + " resultados.");
        for (const std::string& title : titles) {
            // The vector returned by song_lines lives until the loop ends, so its strings can be
            // moved out. The stem handed over is the cleaned title, the form in which a title
            // appears in file names, while the log's "Canción completada" line keeps the title as
            // sent.
            for (std::string& line : song_lines(title, clean_filename(title))) {
                lines.push_back(std::move(line));
            }
        }
        lines.push_back(last_line);
        return lines;
    }

    std::size_t creation_requests() const
    {
        return simulator->creation_requests();
    }

    std::size_t credit_queries() const
    {
        std::size_t count = 0;
        for (const sim::Request& request : simulator->requests()) {
            count += request.target.starts_with("/api/v1/generate/credit");
        }
        return count;
    }

    std::size_t status_queries() const
    {
        std::size_t count = 0;
        for (const sim::Request& request : simulator->requests()) {
            // Matched by prefix, as the task asked about follows the path. Queries answered with
            // an error are counted like the others, so the number says how often the run polled,
            // not how often it learned something.
            count += request.method == "GET" && request.target.starts_with("/api/v1/generate/record-info");
        }
        return count;
    }

    std::unique_ptr<sim::Simulator> simulator;
    test::TempDir output;
    test::Recorder recorder;
    StopFlag stop;
    // The sink keeps a pointer to recorder, not a copy. Assigning an empty Recorder between cases
    // therefore clears what was heard without cutting the sink off, and recorder has to be
    // declared before log so that it outlives it.
    LogSink log = recorder.log_sink();
};

// 45 songs in batches of 20 leave a short last batch of 5. The whole log is compared line by line,
// so an extra, missing or misplaced line anywhere in the three batches fails the test.
TEST_F(GeneratorTest, BatchesOfTwentyTwentyAndFive)
{
    start_simulator(1);
    std::vector<std::chrono::minutes> told_left;
    const Timings timings = test::fast_timings();
    // Built by hand instead of through generator(), because this test also listens to time_left,
    // which needs the full RunObserver. The callback writes to a local vector, which outlives the
    // run as run() returns before the test reads it.
    Generator run(SunoClient(test::API_KEY, log, simulator->base_url(), timings), output.path(), 45, 20,
                  RunObserver{.log = log,
                              .progress = recorder.progress_sink(),
                              .network_wait = {},
                              .time_left = [&told_left](std::chrono::minutes left) { told_left.push_back(left); },
                              .summary = {}},
                  stop, timings);
    run.run();

    const std::vector<std::string> titles = sent_titles();
    ASSERT_EQ(titles.size(), 45u);
    Lines expected;
    // first is the index of the batch's first title: batch 1 covers titles 0 to 19, batch 2 covers
    // 20 to 39 and batch 3 covers 40 to 44.
    for (int batch = 1, first = 0; batch <= 3; ++batch, first += 20) {
        const int amount = batch < 3 ? 20 : 5;
        const std::string number = std::to_string(batch);
        expected.push_back("Lote " + number + ": enviando " + std::to_string(amount) + " canciones.");
        for (int song = first; song < first + amount; ++song) {
            expected.push_back("Enviada: " + titles[song]);
        }
        expected.push_back("Lote " + number + ": esperando y descargando " + std::to_string(amount) + " resultados.");
        for (int song = first; song < first + amount; ++song) {
            // The pattern stops before the extension, so it takes both "Guardada: Luna.mp3" and
            // "Guardada: Luna (2).mp3". With one version per song the name has no "_1" ending.
            expected.push_back("Guardada: " + clean_filename(titles[song]) + "*");  // equal titles get " (2)"
            expected.push_back("Canción completada: " + titles[song] + " (1 versión(es) guardada(s)).");
        }
        if (batch < 3) {
            expected.push_back("Lote terminado. Preparando el siguiente paquete de 20.");
            expected.push_back("Tiempo restante estimado: *");  // none after the last batch
        }
    }
    expected.push_back("Proceso finalizado: 45 canciones y 45 archivos descargados.");
    EXPECT_TRUE(lines_match(recorder.lines, expected));
    // One file per song even when titles repeat; an overwritten file would bring the count below
    // 45.
    EXPECT_EQ(files_in(output.path() / "Version_1"), 45u);

    // The front end hears the minutes the log tells.
    Lines told;
    // The minutes given to the callback are put through the same formatter the log line uses, then
    // compared in order. Three batches give two estimates, one after each batch that has another
    // behind it.
    for (const std::chrono::minutes left : told_left) {
        told.push_back(time_left_line(left));
    }
    Lines logged;
    std::copy_if(recorder.lines.begin(), recorder.lines.end(), std::back_inserter(logged),
                 [](const std::string& line) { return line.starts_with("Tiempo restante estimado: "); });
    EXPECT_EQ(told, logged);
    EXPECT_EQ(told.size(), 2u);
}

// The expected pairs are 0/10 up to 10/10, which makes 11, and then 10/10 once more at the end, 12
// in total. A skipped, repeated or out-of-order count fails the comparison.
TEST_F(GeneratorTest, ProgressCountsEachCompletedSongAndEndsWithTheTotalAgain)
{
    start_simulator(1);
    const RunSummary summary = generator(10, 5).run();

    std::vector<std::pair<int, int>> expected;
    for (int done = 0; done <= 10; ++done) {
        expected.emplace_back(done, 10);
    }
    expected.emplace_back(10, 10);
    EXPECT_EQ(recorder.progress, expected);
    ASSERT_GE(recorder.events.size(), 2u);
    // Only events keeps lines and progress in one sequence, so this is where the order of the two
    // can be checked: the last progress call comes just before the closing line. The size check
    // above is needed before indexing back from the end.
    EXPECT_EQ(recorder.events.end()[-2], "progress 10/10");
    EXPECT_EQ(recorder.events.back(), "Proceso finalizado: 10 canciones y 10 archivos descargados.");
    EXPECT_EQ(summary.end, RunEnd::finished);
    EXPECT_TRUE(summary.all_saved());
}

TEST_F(GeneratorTest, EveryVersionGoesToItsOwnFolder)
{
    start_simulator(3);
    generator(1, 1).run();

    const Lines expected = one_batch_run(
        [](const std::string& title, const std::string& stem) {
            return Lines{"Guardada: " + stem + "_1.mp3", "Guardada: " + stem + "_2.mp3", "Guardada: " + stem + "_3.mp3",
                         "Canción completada: " + title + " (3 versión(es) guardada(s))."};
        },
        "Proceso finalizado: 1 canciones y 3 archivos descargados.");
    EXPECT_TRUE(lines_match(recorder.lines, expected));
    // Progress counts songs, not versions: three saved files move it from 0/1 to 1/1 a single
    // time, and the second 1/1 is the one repeated at the end of the run.
    EXPECT_EQ(recorder.progress, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {1, 1}}));

    const std::string stem = clean_filename(sent_titles().at(0));
    const auto served = simulator->served_audio();
    std::set<std::string> saved;
    for (int version = 1; version <= 3; ++version) {
        const auto folder = output.path() / ("Version_" + std::to_string(version));
        EXPECT_EQ(files_in(folder), 1u);
        // Saving adds a tag to the served audio, so the tag is cut off before comparing.
        // Collecting into sets leaves open which served file became which version, yet a version
        // saved twice would leave the set one element short.
        saved.insert(test::after_tag(test::read_file(folder / path_from_utf8(stem + "_" + std::to_string(version) + ".mp3"))));
    }
    std::set<std::string> expected_bytes;
    for (const auto& [path, bytes] : served) {
        expected_bytes.insert(bytes);
    }
    EXPECT_EQ(saved, expected_bytes);

    // One catalogue row a published file, with what the service said about its version.
    EXPECT_EQ(test::catalogued_files(output.path()), test::saved_files(output.path()));
    const auto rows = test::catalogue_rows(output.path());
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const auto& cells = rows[row];
        // The width is asserted before the cells are read by index; a shorter row would otherwise
        // be read past its end.
        ASSERT_EQ(cells.size(), 10u);
        EXPECT_EQ(cells[1], sent_titles().at(0));
        EXPECT_EQ(cells[2], std::to_string(row + 1));
        // The duration is written with a decimal comma, so finding one inside the parsed cell
        // shows both the format and that the comma did not split the cell in two.
        EXPECT_NE(cells[4].find(','), std::string::npos) << "duration " << cells[4];
        EXPECT_EQ(cells[5], "reggaeton moderno, 95 BPM, voz masculina");
        EXPECT_FALSE(cells[6].empty()) << "prompt";
        EXPECT_EQ(cells[7], "chirp-v4-5");
        EXPECT_TRUE(cells[9].starts_with(cells[8] + "-")) << "clip " << cells[9];
    }
}

TEST_F(GeneratorTest, FailedSecondDownloadStillCompletesTheSong)
{
    start_simulator(2);
    // Scripted audio answers are used in request order: version 1 takes this one, version 2 the
    // first 404, and its retry at the end of the run the second. The text is no MPEG audio, so
    // tagging fails, but the file is still saved with its bytes unchanged.
    simulator->script("audio", {200, "audio/mpeg", "ID3 first version"});
    simulator->script("audio", {404, "text/html", "<html>Not Found</html>"});
    simulator->script("audio", {404, "text/html", "<html>Not Found</html>"});  // its second try
    generator(1, 1).run();

    Lines expected = one_batch_run(
        [](const std::string& title, const std::string& stem) {
            return Lines{"No se pudieron escribir las etiquetas de " + stem + "_1.mp3: no es audio MPEG",
                         "Guardada: " + stem + "_1.mp3", "Canción completada: " + title + " (1 versión(es) guardada(s))."};
        },
        "Proceso finalizado: 1 canciones y 1 archivos descargados.");
    // Both inserts go just ahead of the closing line, so they end up in the order written: the
    // retry notice, then the count of versions given up, then "Proceso finalizado".
    expected.insert(expected.end() - 1, "Reintentando 1 versión(es) que no se pudieron descargar.");
    expected.insert(expected.end() - 1, "1 versión(es) no se pudieron guardar.");
    EXPECT_TRUE(lines_match(recorder.lines, expected));
    const std::string stem = clean_filename(sent_titles().at(0));
    EXPECT_EQ(test::read_file(output.path() / "Version_1" / path_from_utf8(stem + "_1.mp3")), "ID3 first version");
    // files_in() returns 0 for a missing folder too, so this check is what shows that the folder
    // was made and left without a partial file.
    EXPECT_TRUE(std::filesystem::is_directory(output.path() / "Version_2"));
    EXPECT_EQ(files_in(output.path() / "Version_2"), 0u);
}

// Each case plays one task through scripted status answers and checks three things: the lines
// logged for the song, whether a file was saved, and that polling ended exactly at the answer that
// settles the task.
TEST_F(GeneratorTest, TaskEndings)
{
    const auto status = [](const std::string& body) { return sim::Canned{200, "application/json", body}; };
    const auto failed_with = [](const std::string& status_text) {
        // The status is copied into the returned function, which is called long after
        // failed_with() has returned and its argument is gone.
        return [status_text](const std::string&, const std::string&) {
            return Lines{"Tarea task-7 terminó con estado " + status_text + "."};
        };
    };
    // The blob is no MPEG audio and the records give no cover: saved untagged.
    const auto saved_once = [](const std::string& title, const std::string& stem) {
        return Lines{"Sin portada para " + stem + ".mp3: el servicio no dio ninguna",
                     "No se pudieron escribir las etiquetas de " + stem + ".mp3: no es audio MPEG",
                     "Guardada: " + stem + ".mp3", "Canción completada: " + title + " (1 versión(es) guardada(s))."};
    };
    const auto no_address = [](const std::string&, const std::string&) {
        return Lines{"La tarea task-7 terminó sin direcciones de audio; queda pendiente."};
    };
    // A placeholder in the scripted answers. The real address exists only once the case's own
    // simulator has stored the blob, so it is put in just before the answer is scripted.
    const std::string audio = "AUDIO_URL";
    const struct {
        const char* name;
        // One body per poll, in order. Cases with more than one start with states that do not
        // settle the task, such as TEXT_SUCCESS or an empty status.
        std::vector<std::string> answers;
        std::function<Lines(const std::string&, const std::string&)> song_lines;
        // Decides the closing counts and the number of files expected: 1 song and 1 file, or 0 and
        // 0.
        bool saved;
    } cases[] = {
        {"content filter", {R"({"data":{"status":"CONTENT_FILTER"}})"}, failed_with("CONTENT_FILTER"), false},
        // The service's reason follows, in plain words where its code says little.
        {"sensitive word", {R"({"data":{"status":"SENSITIVE_WORD_ERROR","errorMessage":"sensitive word"}})"},
         [](const std::string&, const std::string&) {
             return Lines{"Tarea task-7 terminó con estado SENSITIVE_WORD_ERROR.",
                          "Motivo del servicio: la letra o la descripción tienen palabras que el servicio no permite."};
         },
         false},
        {"audio generation failed",
         {R"({"data":{"status":"GENERATE_AUDIO_FAILED","errorCode":413,"errorMessage":"audio too long"}})"},
         [](const std::string&, const std::string&) {
             return Lines{"Tarea task-7 terminó con estado GENERATE_AUDIO_FAILED.",
                          "Motivo del servicio: audio too long (código 413)"};
         },
         false},
        {"audio generation failed, no reason", {R"({"data":{"status":"GENERATE_AUDIO_FAILED","errorMessage":null}})"},
         failed_with("GENERATE_AUDIO_FAILED"), false},
        {"task creation failed, lower case", {R"({"status":"create_task_failed"})"}, failed_with("CREATE_TASK_FAILED"),
         false},
        {"callback failed, audio there",
         {R"({"data":{"status":"CALLBACK_EXCEPTION","response":{"sunoData":[{"audioUrl":"AUDIO_URL"}]}}})"},
         saved_once, true},
        {"callback failed, no audio", {R"({"data":{"status":"CALLBACK_EXCEPTION","response":null}})"},
         failed_with("CALLBACK_EXCEPTION"), false},
        {"lower-case success",
         {R"({"data":{"status":"success","response":{"sunoData":[{"audioUrl":"AUDIO_URL"}]}}})"}, saved_once, true},
        {"success without sunoData", {R"({"data":{"status":"SUCCESS"}})"}, no_address, false},
        {"success with only a stream address",
         {R"({"data":{"status":"SUCCESS","response":{"sunoData":[{"streamAudioUrl":"AUDIO_URL","audioUrl":null}]}}})"},
         no_address, false},
        {"under way, then success",
         {R"({"data":{"status":"TEXT_SUCCESS"}})", R"({"data":{"status":""}})",
          R"({"data":{"status":"SUCCESS","response":{"sunoData":[{"audioUrl":"AUDIO_URL"}]}}})"},
         saved_once, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_simulator(1);
        recorder = {};
        std::filesystem::remove_all(output.path() / "Version_1");
        const std::string blob = simulator->add_blob(1000);
        // A fixed task id lets the expected lines name "task-7" without reading it back from the
        // run.
        simulator->script("create", status(R"({"code":200,"data":{"taskId":"task-7"}})"));
        for (std::string answer : c.answers) {
            // Replaces the first placeholder in an answer, which is enough because no case has
            // more than one per answer. Bodies without it are scripted as they stand.
            if (const auto at = answer.find(audio); at != std::string::npos) {
                answer.replace(at, audio.size(), blob);
            }
            simulator->script("status", status(answer));
        }

        generator(1, 1).run();

        const std::string done = c.saved ? "1" : "0";
        EXPECT_TRUE(lines_match(recorder.lines, one_batch_run(c.song_lines, "Proceso finalizado: " + done +
                                                                               " canciones y " + done +
                                                                               " archivos descargados.")));
        EXPECT_EQ(files_in(output.path() / "Version_1"), c.saved ? 1u : 0u);
        // A failed or successful ending must not be asked about again, and an unsettled one must
        // be: the last case needs three queries, the others one.
        EXPECT_EQ(status_queries(), c.answers.size());
    }
}

// Task ids and status names come from the service; in a log line they may neither break
// the line, nor drive a terminal, nor grow without bound.
TEST_F(GeneratorTest, ServiceTextsAreCleanedBeforeTheyReachTheLog)
{
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    const struct {
        const char* name;
        std::string task_id;  // as JSON text
        std::string status;   // as JSON text
        // Each control character turns into one replacement mark, so the "\r\n" in the first id
        // gives two marks and the forged closing line stays on the same log line. An id of 250
        // letters is cut to 199 plus an ellipsis, 200 characters in all.
        std::string id_in_log;
        // The status is also put in upper case, which is why the "x" inside the escape sequence is
        // expected as "X" and "error_failed" as "ERROR_FAILED". The same 199-plus-ellipsis cut
        // applies to it.
        std::string status_in_log;
    } cases[] = {
        {"forged lines and escapes", R"(t-1\r\nProceso finalizado: 9 canciones)",
         R"(\u001b[2J\u001b]0;x\u0007\nerror_failed)", "t-1" + r + r + "Proceso finalizado: 9 canciones",
         r + "[2J" + r + "]0;X" + r + r + "ERROR_FAILED"},
        {"very long", std::string(250, 'k'), std::string(300, 'x') + "_failed", std::string(199, 'k') + "…",
         std::string(199, 'X') + "…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_simulator(1);
        recorder = {};
        simulator->script("create", {200, "application/json", R"({"data":{"taskId":")" + c.task_id + R"("}})"});
        // A failed query first, so that the task id is checked in two different messages. The run
        // must also go on polling after it to reach the scripted ending.
        simulator->script("status", {500, "text/html", "<html>busy</html>"});
        simulator->script("status", {200, "application/json", R"({"data":{"status":")" + c.status + R"("}})"});

        generator(1, 1).run();

        EXPECT_TRUE(lines_match(recorder.lines, one_batch_run(
                                                    [&](const std::string&, const std::string&) {
                                                        return Lines{"Error consultando " + c.id_in_log + ": HTTP 500",
                                                                     "Tarea " + c.id_in_log + " terminó con estado " +
                                                                         c.status_in_log + "."};
                                                    },
                                                    "Proceso finalizado: 0 canciones y 0 archivos descargados.")));
    }
}

// The task would take an hour and the deadline is 300 ms. With 20 ms between polls there is time
// for several queries, but just two are required so that a slow machine still passes. The song
// gets no line of its own, and progress stays at 0/1.
TEST_F(GeneratorTest, DeadlineEndsTheWaitSilently)
{
    start_simulator(1, 1h);
    Timings timings = test::fast_timings();
    timings.deadline = 300ms;
    generator(1, 1, timings).run();

    EXPECT_TRUE(lines_match(recorder.lines,
                            one_batch_run([](const std::string&, const std::string&) { return Lines{}; },
                                          "Proceso finalizado: 0 canciones y 0 archivos descargados.")));
    EXPECT_GE(status_queries(), 2u);
    EXPECT_EQ(recorder.progress, (std::vector<std::pair<int, int>>{{0, 1}, {0, 1}}));
}

TEST_F(GeneratorTest, StopDuringTheFirstOfThreeBatches)
{
    start_simulator(1);
    int sent = 0;
    // Stopping from inside the log call makes the moment exact: the flag is set before the run can
    // go on from its second submission, so a third title would be an error, not a matter of
    // timing. This sink fills lines and not events.
    log = [this, &sent](const std::string& line) {
        recorder.lines.push_back(line);
        if (line.starts_with("Enviada: ") && ++sent == 2) {
            stop.set();
        }
    };
    const RunSummary summary = generator(60, 20).run();

    EXPECT_EQ(summary.end, RunEnd::stopped);
    const std::vector<std::string> titles = sent_titles();
    ASSERT_EQ(titles.size(), 2u);
    // A stop still closes the batch in order: the waiting line counts the 2 songs sent, not the 20
    // planned, and no second batch is announced as started. The two songs are not polled even
    // once.
    EXPECT_EQ(recorder.lines, (Lines{"Lote 1: enviando 20 canciones.", "Enviada: " + titles[0], "Enviada: " + titles[1],
                                     "Lote 1: esperando y descargando 2 resultados.",
                                     "Lote terminado. Preparando el siguiente paquete de 20.", "Proceso detenido."}));
    EXPECT_EQ(recorder.progress, (std::vector<std::pair<int, int>>{{0, 60}, {0, 60}}));
    EXPECT_EQ(status_queries(), 0u);
}

TEST_F(GeneratorTest, StopEndsAWaitAtOnce)
{
    start_simulator(1, 1h);
    Timings timings = test::fast_timings();
    // An hour between polls means the run is asleep after its first query, and the two-hour
    // deadline cannot be what wakes it. Ending within the 30 seconds allowed below can then come
    // only from the stop.
    timings.poll_interval = 1h;
    timings.deadline = 2h;
    Generator run = generator(2, 2, timings);
    // The future returned by std::async waits in its destructor for the task to end, so leaving
    // the test early with the run still waiting would hang it. run is declared first and so
    // outlives the thread that uses it.
    auto finished = std::async(std::launch::async, [&run] { run.run(); });

    // Watches the simulator's requests rather than the recorder, which the other thread may be
    // writing to. The recorder is read only after the future is ready.
    const bool queried = test::wait_until([this] { return status_queries() > 0; });
    stop.set();  // before any assertion, so that a failure cannot leave the run waiting
    ASSERT_TRUE(queried);
    ASSERT_EQ(finished.wait_for(30s), std::future_status::ready) << "the wait did not end on stop";

    EXPECT_TRUE(lines_match(recorder.lines, one_batch_run([](const std::string&, const std::string&) { return Lines{}; },
                                                          "Proceso detenido.")));
    EXPECT_EQ(status_queries(), 1u);
}

TEST_F(GeneratorTest, EqualTitlesNeverOverwriteEarlierSongs)
{
    test::TempDir outside;
    const std::filesystem::path outside_song = outside.path() / "earlier.mp3";
    test::write_file(outside_song, "earlier song");
    const struct {
        const char* name;
        const char* suffix;  // after "<stem>_1.mp3"
        std::function<bool(const std::filesystem::path&)> plant;  // false: not on this platform
    } cases[] = {
        {"earlier song", "", [](const auto& path) { test::write_file(path, "earlier song"); return true; }},
        // (A live run's part file is PartFile's own test; a killed run's gives way.)
        {"link to a song outside", ".part", [&](const auto& path) { return test::make_symlink(outside_song, path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_simulator(2);
        recorder = {};
        std::filesystem::remove_all(output.path());
        const auto taken_folder = output.path() / "Version_1";
        std::filesystem::create_directories(taken_folder);
        std::set<std::string> taken;
        bool planted = true;
        // The title the run will pick is not known beforehand, so the name of each possible one is
        // taken in advance; whichever is picked then meets a file or link already in its place.
        for (const auto& [title, pattern] : test::every_possible_title()) {
            const std::string name = clean_filename(title) + "_1.mp3" + c.suffix;
            // Different titles may clean to the same file name, so each name is planted once and
            // the set's size is the true number of entries in the folder.
            if (taken.insert(name).second) {
                // Once one planting fails, the short circuit skips the rest.
                planted = planted && c.plant(taken_folder / path_from_utf8(name));
            }
        }
        if (!planted) {
            std::cout << "[ SKIPPED  ] " << c.name << ": this platform cannot make one here\n";
            // Leaves out this case alone; GTEST_SKIP would return from the whole test and drop the
            // cases after it.
            continue;
        }

        generator(1, 1).run();

        const Lines expected = one_batch_run(
            [](const std::string& title, const std::string& stem) {
                // In the first case the final name is taken, in the second the name of its part
                // file; either way version 1 moves on to "_1 (2).mp3". Version_2 holds nothing, so
                // the second version keeps its plain name.
                return Lines{"Guardada: " + stem + "_1 (2).mp3", "Guardada: " + stem + "_2.mp3",
                             "Canción completada: " + title + " (2 versión(es) guardada(s))."};
            },
            "Proceso finalizado: 1 canciones y 2 archivos descargados.");
        EXPECT_TRUE(lines_match(recorder.lines, expected));
        // The planted entries plus the one new song: nothing was removed and no part file was left
        // behind.
        EXPECT_EQ(files_in(taken_folder), taken.size() + 1);
        for (const std::string& name : taken) {
            // In the link case this reads through each link to the outside song, so it also shows
            // that the links still lead there.
            ASSERT_EQ(test::read_file(taken_folder / path_from_utf8(name)), "earlier song") << name;
        }
        EXPECT_EQ(test::read_file(outside_song), "earlier song");
        EXPECT_EQ(files_in(outside.path()), 1u);
        const std::string stem = clean_filename(sent_titles().at(0));
        const auto saved = taken_folder / path_from_utf8(stem + "_1 (2).mp3");
        // A download written to the link's target and then renamed would leave a link here, so the
        // saved song has to be a file of its own.
        EXPECT_FALSE(std::filesystem::is_symlink(saved));
        EXPECT_NE(test::read_file(saved), "earlier song");
    }
}

TEST_F(GeneratorTest, UnwritableVersionIsReportedAndTheRunEndsInOrder)
{
    test::TempDir elsewhere;
    // A plain file where a version folder should be makes creating the folder fail whatever rights
    // the tests run with, which removing write permission would not do for an administrator.
    const auto make_file = [](const std::filesystem::path& path) {
        std::filesystem::create_directories(path.parent_path());
        test::write_file(path, "not a folder");
    };
    const struct {
        const char* name;
        int total;
        std::function<void(const std::filesystem::path& output)> prepare;
        std::function<Lines(const std::string&, const std::string&)> song_lines;
        int done;
    } cases[] = {
        {"first version folder is a file", 2, [&](const auto& out) { make_file(out / "Version_1"); },
         [](const std::string& title, const std::string& stem) {
             return Lines{"No se pudo guardar " + stem + "_1.mp3 en *",
                          "Guardada: " + stem + "_2*", "Canción completada: " + title + " (1 versión(es) guardada(s))."};
         },
         2},
        {"first version folder is a link out of the output folder", 1,
         [&](const auto& out) {
             if (!test::make_symlink(elsewhere.path(), out / "Version_1")) {
                 make_file(out / "Version_1");  // where links cannot be made, the file case again
             }
         },
         [](const std::string& title, const std::string& stem) {
             return Lines{"No se pudo guardar " + stem + "_1.mp3 en *",
                          "Guardada: " + stem + "_2*", "Canción completada: " + title + " (1 versión(es) guardada(s))."};
         },
         1},
        {"no folder can be made", 2,
         [&](const auto& out) {
             make_file(out / "Version_1");
             make_file(out / "Version_2");
         },
         [](const std::string&, const std::string& stem) {
             return Lines{"No se pudo guardar " + stem + "_1.mp3 en *", "No se pudo guardar " + stem + "_2.mp3 en *"};
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_simulator(2);
        recorder = {};
        std::filesystem::remove_all(output.path());
        std::filesystem::create_directories(output.path());
        c.prepare(output.path());

        // Total and batch size are equal, so each case is a single batch and one_batch_run() can
        // describe it.
        const RunSummary summary = generator(c.total, c.total).run();

        const std::string done = std::to_string(c.done);
        // Two versions per song, less those saved. The cases give 2*2-2 = 2, 2*1-1 = 1 and 2*2-0 =
        // 4. done serves for songs and for files alike, because a completed song here saved
        // exactly one version.
        const int left = 2 * c.total - c.done;
        const std::string last_line = "Proceso finalizado: " + done + " canciones y " + done + " archivos descargados.";
        Lines expected = one_batch_run(c.song_lines, last_line);
        // No "Reintentando" line is expected, unlike after a failed download: a version that could
        // not be written is not fetched again at the end of the run.
        expected.insert(expected.end() - 1, std::to_string(left) + " versión(es) no se pudieron guardar.");
        EXPECT_TRUE(lines_match(recorder.lines, expected));
        EXPECT_EQ(summary.versions_left, left);
        EXPECT_EQ(summary.files, c.done);
        EXPECT_EQ(summary.end, RunEnd::finished);
        EXPECT_FALSE(summary.all_saved());
        ASSERT_GE(recorder.events.size(), 2u);
        EXPECT_EQ(recorder.events.end()[-2], "progress " + done + "/" + std::to_string(c.total));
        EXPECT_EQ(recorder.events.back(), last_line);
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path())) << "nothing written through the link";
    }
}


// One account situation: what the service accepts and answers, and how the run must end. sent
// counts accepted songs and creation_requests all attempts, so the two differ by the refusals:
// three 429 answers use up the first song, the other two succeed, giving 2 sent and 5 requests.
struct AccountCase {
    const char* name;
    std::optional<long long> credits;
    std::string service_key;                 // the key the service takes
    std::vector<sim::Canned> create_answers;  // before the simulator's own
    std::size_t sent;                         // songs accepted
    std::size_t creation_requests;
    // Patterns as lines_match() takes them, with "*" for a varying ending. Lines of the run that
    // are not named here are passed over.
    Lines lines;  // the lines that matter, in order, among the run's
    RunEnd end;
};

// A refused key or an account without credits ends the run after that song, with one
// line: the songs still to come would only fail the same way, three times each.
TEST_F(GeneratorTest, RefusedKeyOrNoCreditsEndTheRun)
{
    const std::string key_refused = "El servicio rechazó la API Key; revisa la clave.";
    const std::string no_credits = "El servicio indica que no quedan créditos.";
    const sim::Canned refused_401{401, "application/json", R"({"code":401,"msg":"Unauthorized"})"};
    const sim::Canned pace_429{429, "application/json", R"({"code":429,"msg":"Too many requests"})"};
    const std::vector<AccountCase> cases = {
        {"key refused on every attempt", std::nullopt, "another-key", {}, 0, 3,
         {"Solicitud rechazada (401) para *", "Solicitud rechazada (401) para *", "Solicitud rechazada (401) para *",
          key_refused, "Lote 1: esperando y descargando 0 resultados.",
          "Proceso finalizado: 0 canciones y 0 archivos descargados."},
         RunEnd::key_refused},
        {"credits run out after the first song", 1, test::API_KEY, {}, 1, 2,
         {"Créditos disponibles: 1.", "Enviada: *", "Solicitud rechazada (200) para *", no_credits,
          "Lote 1: esperando y descargando 1 resultados.", "Guardada: *", "Canción completada: *",
          "Créditos disponibles: 0.", "Proceso finalizado: 1 canciones y 1 archivos descargados."},
         RunEnd::no_credits},
        {"key refused once, then taken", std::nullopt, test::API_KEY, {refused_401}, 3, 4,
         {"Solicitud rechazada (401) para *", "Enviada: *", "Enviada: *", "Enviada: *",
          "Proceso finalizado: 3 canciones y 3 archivos descargados."},
         RunEnd::finished},
        {"HTTP 429 is about the pace, not credits", std::nullopt, test::API_KEY, {pace_429, pace_429, pace_429}, 2, 5,
         {"Solicitud rechazada (429) para *", "Solicitud rechazada (429) para *", "Solicitud rechazada (429) para *",
          "Enviada: *", "Enviada: *", "Proceso finalizado: 2 canciones y 2 archivos descargados."},
         RunEnd::finished},
    };
    for (const AccountCase& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = {};
        std::filesystem::remove_all(output.path() / "Version_1");
        start_simulator(1, 0ms, c.credits, c.service_key);
        for (const sim::Canned& answer : c.create_answers) {
            simulator->script("create", answer);
        }

        const RunSummary summary = generator(3, 20).run();

        EXPECT_EQ(summary.end, c.end);
        EXPECT_EQ(sent_titles().size(), c.sent);
        EXPECT_EQ(creation_requests(), c.creation_requests);
        Lines kept;  // the run's lines that the case names, in order
        std::size_t next = 0;
        for (const std::string& line : recorder.lines) {
            // Walks the log once and moves to the next pattern when the current one matches. The
            // pattern is stored, not the line, so kept equals c.lines exactly when each pattern
            // was found and in that order; a missing one stops the walk and leaves kept short.
            if (next < c.lines.size() && lines_match({line}, {c.lines[next]})) {
                kept.push_back(c.lines[next++]);
            }
        }
        EXPECT_EQ(kept, c.lines) << testing::PrintToString(recorder.lines);
        const auto end_lines = [&](const Lines& lines) {
            return std::count(lines.begin(), lines.end(), key_refused) + std::count(lines.begin(), lines.end(), no_credits);
        };
        // The walk above ignores extra lines, so it would miss a key or credits message said
        // twice, or said in a case that should have none. Comparing the totals catches both.
        EXPECT_EQ(end_lines(recorder.lines), end_lines(c.lines)) << "said once";
    }
}

// The model chosen goes out in every creation; one the service does not know ends the run
// at its first refusal, with one line that names it.
TEST_F(GeneratorTest, ChosenModelIsSentAndAnUnknownOneEndsTheRunAtOnce)
{
    for (const std::string model : {"V4_5", "V9"}) {
        SCOPED_TRACE(model);
        recorder = {};
        std::filesystem::remove_all(output.path() / "Version_1");
        start_simulator(1);
        Generator run = generator(3, 2);
        // Set on the generator's own client after construction and before run(), so that it
        // applies from the first creation on.
        run.client.model = model;

        const RunSummary summary = run.run();

        for (const sim::Request& request : simulator->requests()) {
            // Compared whole, not by prefix: the credits and status addresses start with the same
            // text, and their requests carry no model.
            if (request.target == "/api/v1/generate") {
                EXPECT_NE(request.body.find("\"model\":\"" + model + "\""), std::string::npos) << request.body;
            }
        }
        if (model == "V4_5") {
            EXPECT_EQ(summary.end, RunEnd::finished);
            EXPECT_EQ(summary.songs_done, 3);
            continue;
        }
        EXPECT_EQ(summary.end, RunEnd::model_refused);
        // Nothing is scripted here; the simulator itself refuses "V9". One request for three songs
        // shows that this refusal is not retried, whereas a refused key is tried three times.
        EXPECT_EQ(creation_requests(), 1u);
        EXPECT_EQ(std::count(recorder.lines.begin(), recorder.lines.end(),
                             "El servicio no acepta el modelo V9; elige otro modelo."),
                  1);
        EXPECT_TRUE(sent_titles().empty());
    }
}

// Odd or failing answers to the credits query log nothing and never stop the run.
TEST_F(GeneratorTest, CreditsAreToldAtTheStartAndTheEndWhenTheServiceSaysThem)
{
    // The simulator takes one credit per creation: 5 at the start, two songs, 3 at the end. The
    // second figure is logged just before the closing line.
    start_simulator(1, 0ms, 5);
    generator(2, 20).run();
    EXPECT_EQ(recorder.lines.front(), "Créditos disponibles: 5.");
    EXPECT_EQ(recorder.lines.end()[-2], "Créditos disponibles: 3.");
    EXPECT_EQ(recorder.lines.back(), "Proceso finalizado: 2 canciones y 2 archivos descargados.");

    // All come with HTTP 200, so the refusal must come from the body: a number given as text, an
    // error code beside a valid figure, a negative amount, a fraction, and something that is not
    // JSON. Each must give no value instead of a wrong one.
    for (const std::string body : {R"({"code":200,"msg":"success","data":"5"})", R"({"code":500,"data":5})",
                                   R"({"code":200,"data":-1})", R"({"code":200,"data":2.5})", "<html></html>"}) {
        SCOPED_TRACE(body);
        SunoClient client(test::API_KEY, recorder.log_sink(), simulator->base_url(), test::fast_timings());
        recorder = {};
        simulator->script("credit", {200, "application/json", body});
        EXPECT_FALSE(client.credits().has_value());
        EXPECT_TRUE(recorder.lines.empty());
    }
}

// After a stop no creation request leaves, whatever the run was doing, and the end of the
// run asks nothing more of the service.
TEST_F(GeneratorTest, StopSendsNoFurtherCreationAndEndsEveryPause)
{
    const sim::Canned server_error{500, "application/json", R"({"code":500,"msg":"internal error"})"};
    const struct {
        const char* name;
        std::vector<sim::Canned> create_answers;
        std::string stop_at;  // the line on which the user stops
        std::size_t creation_requests;
    } cases[] = {
        {"while a creation is retried", {server_error, server_error, server_error}, "Solicitud rechazada (500)", 1},
        {"in the pause between submissions", {}, "Enviada: ", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_simulator(1, 0ms, 100);
        for (const sim::Canned& answer : c.create_answers) {
            simulator->script("create", answer);
        }
        recorder = {};
        // The previous case ended with the flag set; left so, this run would stop before its first
        // submission.
        stop.clear();
        log = [this, &c](const std::string& line) {
            recorder.lines.push_back(line);
            if (line.starts_with(c.stop_at)) {
                stop.set();
            }
        };
        Timings timings = test::fast_timings();
        // With pauses of an hour, finishing within 30 seconds is possible only if the stop
        // interrupts the pause itself. The first case is caught in the retry pause, the second in
        // the pause between songs.
        timings.retry_pause = 1h;
        timings.submit_pause = 1h;
        Generator run = generator(3, 3, timings);
        auto finished = std::async(std::launch::async, [&run] { run.run(); });
        // The result is kept and checked after stop is set, because a failed assertion returns at
        // once and the future's destructor would then wait for a run nobody had stopped.
        const bool ended = finished.wait_for(30s) == std::future_status::ready;
        stop.set();  // so that a failure cannot leave the run waiting
        ASSERT_TRUE(ended) << "a pause went on after the stop";

        EXPECT_EQ(creation_requests(), c.creation_requests);
        EXPECT_EQ(credit_queries(), 1u) << "only the one at the start";
        EXPECT_EQ(recorder.lines.back(), "Proceso detenido.");
    }
}

// The credits are only told: a hanging or trickling answer costs a few seconds at most,
// and a stop ends it at once.
TEST_F(GeneratorTest, CreditsQueryIsBoundedAndEndsOnStop)
{
    // Leading spaces are legal JSON, so this answer would give 5 credits if it were waited for.
    // What makes it fail is the time it takes, not its content.
    const sim::Canned trickle{200, "application/json", std::string(1000, ' ') + R"({"code":200,"data":5})", {},
                              sim::Canned::Flow::Trickle, 200ms};
    {
        SCOPED_TRACE("bounded");
        start_simulator(1, 0ms, 5);
        // Scripted twice, as a run asks for the credits at its start and again at its end; both
        // queries have to be cut short, and then no "Créditos" line appears.
        simulator->script("credit", trickle);
        simulator->script("credit", trickle);
        Timings timings = test::fast_timings();
        timings.credits_deadline = 300ms;
        Generator run = generator(1, 1, timings);
        auto finished = std::async(std::launch::async, [&run] { run.run(); });
        ASSERT_EQ(finished.wait_for(60s), std::future_status::ready) << "the credits query was not bounded";
        EXPECT_EQ(recorder.lines.back(), "Proceso finalizado: 1 canciones y 1 archivos descargados.");
        EXPECT_EQ(std::count_if(recorder.lines.begin(), recorder.lines.end(),
                                [](const std::string& line) { return line.starts_with("Créditos"); }),
                  0);
    }
    {
        SCOPED_TRACE("stopped");
        start_simulator(1, 0ms, 5);
        simulator->script("credit", trickle);
        recorder = {};
        Timings timings = test::fast_timings();
        // An hour's limit keeps the query's own bound out of play, so that only the stop can end
        // it.
        timings.credits_deadline = 1h;
        Generator run = generator(1, 1, timings);
        auto finished = std::async(std::launch::async, [&run] { run.run(); });
        const bool asked = test::wait_until([this] { return credit_queries() > 0; });
        stop.set();
        ASSERT_TRUE(asked);
        ASSERT_EQ(finished.wait_for(30s), std::future_status::ready) << "the stop did not end the credits query";
        // Stopped during the opening query, the run goes straight to its closing line: no batch is
        // announced, no song is created, and the credits are not asked for again at the end.
        EXPECT_EQ(recorder.lines, (Lines{"Proceso detenido."}));
        EXPECT_EQ(creation_requests(), 0u);
        EXPECT_EQ(credit_queries(), 1u);
    }
}

// A task id that cannot be followed, or one given twice, is never a reason to pay again
// or to count one song as two.
TEST_F(GeneratorTest, TaskIdsThatCannotBeFollowedOrComeTwiceAreOneSongAtMost)
{
    start_simulator(1);
    // A real task is created first, so that its id is one the simulator can answer for when a run
    // later follows it. The client gets an empty sink, which keeps this step out of the recorder.
    const auto created = SunoClient(test::API_KEY, {}, simulator->base_url(), test::fast_timings())
                             .create_song("Primera", "balada");
    const std::string known = created ? *created : std::string();
    // With an empty id the scripted answers below would test something else, so the test ends
    // here.
    ASSERT_FALSE(known.empty());
    const std::string twice = R"({"code":200,"data":{"taskId":")" + known + R"("}})";
    const std::string unreadable = "El servicio respondió de forma inesperada para ";
    const struct {
        const char* name;
        std::string first_body;  // the second song gets `twice`
        std::string line_start;  // of the line said once
    } cases[] = {
        {"object", R"({"code":200,"data":{"taskId":{"id":"abc"}}})", unreadable},
        {"array", R"({"code":200,"data":{"taskId":["abc"]}})", unreadable},
        {"true", R"({"code":200,"taskId":true})", unreadable},
        {"the same id twice", twice, "El servicio devolvió otra vez la tarea " + known + " para "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = {};
        std::filesystem::remove_all(output.path() / "Version_1");
        // One simulator serves all the cases, since the known task exists only there, and its
        // request count keeps growing. The difference isolates this run: the first case starts
        // from 1, the creation above.
        const std::size_t earlier = creation_requests();
        simulator->script("create", {200, "application/json", c.first_body});
        simulator->script("create", {200, "application/json", twice});

        generator(2, 2).run();

        // One request per song. An answer that reports success may already have been charged, so
        // an unreadable task id is not a reason to repeat the request.
        EXPECT_EQ(creation_requests() - earlier, 2u) << "none asked for again";
        EXPECT_EQ(std::count_if(recorder.lines.begin(), recorder.lines.end(),
                                [&c](const std::string& line) { return line.starts_with(c.line_start); }),
                  1)
            << testing::PrintToString(recorder.lines);
        // In the first three cases the first song is lost and the second gets the known id; in the
        // last the first song gets it and the second is turned away as a repeat. Either way one
        // song is followed, saved and counted.
        EXPECT_EQ(sent_titles().size(), 1u);
        EXPECT_EQ(recorder.lines.back(), "Proceso finalizado: 1 canciones y 1 archivos descargados.");
    }
}

}  // namespace
}  // namespace morvesk
