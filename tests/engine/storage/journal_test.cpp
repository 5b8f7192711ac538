/*
 * Exercises the journal of pending songs on disk as several programs share it: each Journal object
 * plays one program, and dropping the object plays that program's end. A program notes a song as
 * submitted, saved and done; if it goes before the end, claim_free hands the song to one other
 * program. The objects hold views of different age of the same file, so the tests take them
 * through torn lines, claims made at once, rewrites and a size cap. Where the journal cannot be
 * used or its lock stays busy, calls must return a failure in bounded time and the log must say
 * why.
 */
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/storage/journal.h"
#include "engine/storage/path_text.h"
#include "engine_test_support.h"
#include "support/files.h"
#include "support/special_files.h"
#include "support/temp_dir.h"

namespace morvesk {
namespace {

namespace fs = std::filesystem;

// Keeps the order of the songs, so one comparison covers which songs came back and in what order.
std::vector<std::string> task_ids(const std::vector<PendingSong>& songs)
{
    std::vector<std::string> ids;
    for (const PendingSong& song : songs) {
        ids.push_back(song.task_id);
    }
    return ids;
}

// The journal sits in a folder below the temporary one that does not exist at first. Tests that
// plant something at its path make the folder themselves; the others leave that to Journal.
class JournalTest : public testing::Test {
protected:
    fs::path file() const { return folder.path() / "Morvesk" / "suno-journal.jsonl"; }

    // Owner files stand beside the journal and tell which programs are alive. A directory is
    // listed in no set order, so the tests look at a name only when they expect a single one.
    std::vector<std::string> owner_files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(file().parent_path())) {
            if (entry.path().extension() == ".owner") {
                names.push_back(file_name_text(entry.path()));
            }
        }
        return names;
    }

    test::TempDir folder;
};

// A record by a program that is gone: no owner file holds its name.
std::string submitted(const std::string& task, const std::string& title = "Canción")
{
    // Task and title go into the JSON as they are, so neither may hold a quote or a backslash. The
    // line end is left to the caller, which lets a test cut the line short.
    return R"({"record":"submitted","task_id":")" + task + R"(","title":")" + title +
           R"(","output":"/música/lote","time":1765000000,"owner":"gone"})";
}

// pending lists the tasks that are free to claim once text has been read, in order. A case that
// leaves dropped at 0 expects a silent log.
struct ReadCase {
    std::string name;
    std::string text;
    std::vector<std::string> pending;
    int dropped = 0;  // records of ours that cannot be read: said in one line
};

// The whole line as the journal logs it: the records are counted, so five bad ones still give a
// single line.
std::string dropped_line(int count, const fs::path& file)
{
    return "Se descartaron " + std::to_string(count) + " registros ilegibles de la lista de canciones pendientes (" +
           utf8_from_path(file) + "); si eran canciones ya pagadas, no se recuperarán.";
}

TEST_F(JournalTest, ReadsWholeRecordsAndSkipsEverythingElse)
{
    // A torn line is not counted as dropped: it is no JSON, so nothing shows it was a record. A
    // torn "done" leaves its song pending. Among the foreign lines, "party" is an unknown kind and
    // passes silently, while the submitted record without a time is one of ours and makes the
    // count 1. In the case of wrong types, the bad "done" and "claimed" lines leave a as it was:
    // eight records dropped, both songs still free.
    const std::vector<ReadCase> cases = {
        {"empty file", "", {}},
        {"submitted, then done", submitted("a") + "\n" + R"({"record":"done","task_id":"a"})" + "\n", {}},
        {"torn last line", submitted("a") + "\n" + submitted("b").substr(0, 40), {"a"}},
        {"torn done keeps the song",
         submitted("a") + "\n" + std::string(R"({"record":"done","task_id":"a)"), {"a"}},
        {"garbage, blank and foreign lines",
         "\n\x01\xff garbage\n[1,2]\n" + submitted("a") + "\n" + R"({"record":"party","task_id":"a"})" + "\n" +
             R"({"record":"submitted","task_id":"c","title":"sin hora","output":"/x","owner":"gone"})" + "\n",
         {"a"}, 1},
        {"times past what the clock holds are unreadable, not expired",
         submitted("a") + "\n" +
             R"({"record":"submitted","task_id":"max","title":"t","output":"/x","time":9223372036854775807,"owner":"gone"})" "\n"
             R"({"record":"submitted","task_id":"e18","title":"t","output":"/x","time":1000000000000000000,"owner":"gone"})" "\n"
             R"({"record":"submitted","task_id":"u64","title":"t","output":"/x","time":18446744073709551615,"owner":"gone"})" "\n"
             R"({"record":"submitted","task_id":"neg","title":"t","output":"/x","time":-5,"owner":"gone"})" "\n"
             R"({"record":"submitted","task_id":"flt","title":"t","output":"/x","time":1e18,"owner":"gone"})" "\n",
         {"a"}, 5},
        {"members of the wrong type",
         submitted("a") + "\n" + submitted("b") + "\n" +
             R"({"record":"submitted","task_id":7,"title":"t","output":"/x","time":1765000000,"owner":"gone"})" "\n"
             R"({"record":"submitted","task_id":"c","title":["t"],"output":"/x","time":1765000000,"owner":"gone"})" "\n"
             R"({"record":"submitted","task_id":"d","title":"t","output":"/x","time":"1765000000","owner":"gone"})" "\n"
             R"({"record":["submitted"],"task_id":"e"})" "\n"
             R"({"record":"done","task_id":{"id":"a"}})" "\n"
             R"({"record":"claimed","task_id":"a","owner":true})" "\n"
             R"({"record":"saved","task_id":"b","version":"1","key":"k"})" "\n"
             R"({"record":"saved","task_id":"b","version":2,"key":2})" "\n",
         {"a", "b"}, 8},
        {"done of an unknown task", R"({"record":"done","task_id":"zz"})" "\n" + submitted("a") + "\n", {"a"}},
        {"order of submission",
         submitted("b") + "\n" + submitted("a") + "\n" + submitted("c") + "\n" +
             R"({"record":"done","task_id":"a"})" + "\n",
         {"b", "c"}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(file().parent_path());
        test::write_file(file(), c.text);
        test::Recorder recorder;
        Journal journal(file(), recorder.log_sink());
        // Counting takes nothing: the claim after it still gets every song that was counted.
        EXPECT_EQ(journal.count_free(), c.pending.size());
        const Claim claim = journal.claim_free();
        EXPECT_TRUE(claim.ok()) << claim.error();
        EXPECT_EQ(task_ids(claim.value()), c.pending);
        for (const PendingSong& song : claim.value()) {
            // The two bad "saved" records of b, one with a text for its version and one with a
            // number for its key, must leave no saved version behind.
            EXPECT_TRUE(song.saved_versions.empty());
        }
        // Counting and claiming both look at the journal, but its dropped records are reported
        // once.
        EXPECT_EQ(recorder.lines, c.dropped > 0 ? std::vector<std::string>{dropped_line(c.dropped, file())}
                                                : std::vector<std::string>{});
    }
}

TEST_F(JournalTest, RecordsWrittenAfterATornLineAreReadBackWhole)
{
    fs::create_directories(file().parent_path());
    // What a crash leaves: one whole record, then 30 bytes of another with no line end. If the
    // next record were written straight after them, c would be lost along with the fragment.
    test::write_file(file(), submitted("a") + "\n" + submitted("b").substr(0, 30));
    // Absolute on every platform ("Z:\música\nuevo" under Wine), so it is kept as it is.
    const fs::path output = fs::absolute(fs::path(u8"/música/nuevo"));
    {
        // The block ends this program before the recovery claims; while it lived, c would not be
        // free.
        Journal run(file());
        ASSERT_TRUE(run.add_submitted("c", "Sueños de Cristal", output));
        ASSERT_TRUE(run.add_saved("c", 2, "clip-b"));
    }
    Journal recovery(file());
    const Claim claim = recovery.claim_free();
    ASSERT_EQ(task_ids(claim.value()), (std::vector<std::string>{"a", "c"}));
    const PendingSong& song = claim.value()[1];
    EXPECT_EQ(song.title, "Sueños de Cristal");
    EXPECT_EQ(song.output, output);
    EXPECT_EQ(song.saved_versions, (std::map<std::size_t, std::string>{{2, "clip-b"}}));
    // The submission time is stamped by add_submitted and kept in whole seconds, so it must be
    // rounded down for the age never to be negative. The hour is slack, not a measure.
    const auto age = std::chrono::system_clock::now() - song.submitted;
    EXPECT_GE(age, std::chrono::seconds(0));
    EXPECT_LT(age, std::chrono::hours(1));
}

TEST_F(JournalTest, SongsBelongToTheirLiveProgramUntilItGoes)
{
    // Held by pointer so that reset() can end this program in the middle of the test.
    auto run = std::make_unique<Journal>(file());
    ASSERT_TRUE(run->add_submitted("t1", "Uno", folder.path()));
    ASSERT_TRUE(run->add_submitted("t2", "Dos", folder.path()));

    Journal window(file());
    EXPECT_EQ(window.count_free(), 0u) << "a running program's songs are not free";
    EXPECT_TRUE(window.claim_free().value().empty());

    run.reset();  // the program ends with both songs unfinished
    Journal first(file());
    Journal second(file());
    // Both programs may count the songs before either takes them, since a count reserves nothing.
    EXPECT_EQ(first.count_free(), 2u);
    EXPECT_EQ(task_ids(first.claim_free().value()), (std::vector<std::string>{"t1", "t2"}));
    // second was built before the claim, so it has to learn of it from the file: first is alive
    // and now owns both songs.
    EXPECT_EQ(second.count_free(), 0u);
    EXPECT_TRUE(second.claim_free().value().empty());
}

// A creation noted and never settled is said by the next program once its own has gone,
// and by one program only; until then it keeps the file from being emptied.
TEST_F(JournalTest, UnsettledCreationsOfAProgramGoneAreSettledOnce)
{
    auto run = std::make_unique<Journal>(file());
    const Result<std::string> first = run->add_creating("Uno", folder.path());
    const Result<std::string> second = run->add_creating("Dos", folder.path());
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_FALSE(first->empty());
    EXPECT_NE(*first, *second);
    // Naming the creation's key settles the note for Dos, and add_done finishes its song. From
    // here on, the note for Uno alone keeps the file from being emptied.
    ASSERT_TRUE(run->add_submitted("t2", "Dos", folder.path(), *second));
    ASSERT_TRUE(run->add_done("t2"));
    EXPECT_NE(test::read_file(file()), "") << "Uno's note is unsettled";

    Journal other(file());
    EXPECT_TRUE(other.settle_lost_creations().value().empty()) << "a running program's notes are its own";
    run.reset();  // killed before Uno's answer was noted
    Journal third(file());
    // The same object found nothing to settle a moment ago, so whether an owner is alive is looked
    // up at each call and not remembered.
    const std::vector<CreationNote> lost = other.settle_lost_creations().value();
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].title, "Uno");
    // The folder is kept as an absolute path, so a program started from another working folder
    // means the same place by it.
    EXPECT_EQ(lost[0].output, fs::absolute(folder.path()));
    // The lost note was settled when it was handed out, both for the program that got it and for
    // the next one that asks.
    EXPECT_TRUE(other.settle_lost_creations().value().empty());
    EXPECT_TRUE(third.settle_lost_creations().value().empty());
}

TEST_F(JournalTest, ConcurrentClaimsNeverShareASong)
{
    fs::create_directories(file().parent_path());
    std::string text;
    for (int task = 0; task < 50; ++task) {
        text += submitted("t" + std::to_string(task)) + "\n";
    }
    test::write_file(file(), text);

    std::vector<std::future<std::vector<std::string>>> claims;
    // Every Journal is built before the first claim starts, so it is the claims that overlap and
    // not the constructors. The vector no longer grows by then, which keeps the references held by
    // the tasks valid.
    std::vector<std::unique_ptr<Journal>> journals;
    for (int claimer = 0; claimer < 4; ++claimer) {
        journals.push_back(std::make_unique<Journal>(file()));
    }
    for (auto& journal : journals) {
        // std::launch::async gives each claim a thread of its own. Under the default policy they
        // might run one after another inside get() and never compete.
        claims.push_back(std::async(std::launch::async, [&journal] { return task_ids(journal->claim_free().value()); }));
    }
    // A multiset holds a task twice if two programs claimed it. 50 entries here and 50 in the set
    // below mean that no song was lost and none was shared; one shared song would give 51 and 50.
    std::multiset<std::string> claimed;
    for (auto& claim : claims) {
        for (const std::string& task : claim.get()) {
            claimed.insert(task);
        }
    }
    EXPECT_EQ(claimed.size(), 50u);
    EXPECT_EQ(std::set<std::string>(claimed.begin(), claimed.end()).size(), 50u);
}

TEST_F(JournalTest, EmptiedWhenNothingIsLeftPending)
{
    {
        Journal killed(file());  // leaves its owner file behind, as a killed program would
        ASSERT_TRUE(killed.add_submitted("old", "Vieja", folder.path()));
        // killed takes its own owner file away when the block ends. The copy has no living holder,
        // so it stays behind.
        fs::copy_file(file().parent_path() / owner_files().at(0), file().parent_path() / "suno-journal-dead.owner");
    }
    ASSERT_EQ(owner_files(), (std::vector<std::string>{"suno-journal-dead.owner"}));

    Journal run(file());
    ASSERT_TRUE(run.add_submitted("a", "A", folder.path()));
    ASSERT_TRUE(run.add_submitted("b", "B", folder.path()));
    // Only "old" can be claimed: a and b belong to this very program, which is alive.
    ASSERT_EQ(run.claim_free().value().size(), 1u);  // "old"
    ASSERT_TRUE(run.add_done("a"));
    ASSERT_TRUE(run.add_done("old"));
    EXPECT_NE(test::read_file(file()), "") << "b is still pending";
    // With the last pending song done there is nothing left to keep, so the file is emptied and
    // the owner file of the dead program goes too.
    ASSERT_TRUE(run.add_done("b"));

    EXPECT_EQ(test::read_file(file()), "");
    ASSERT_EQ(owner_files().size(), 1u) << "only the live program's owner file stays";
    EXPECT_NE(owner_files()[0], "suno-journal-dead.owner");
}

// Finished songs are dropped once they outweigh pending ones, so the file stays small; a
// program that read it before sees the new file, not a stale offset into it.
TEST_F(JournalTest, CompactedOnceFinishedSongsOutweighPendingOnes)
{
    fs::create_directories(file().parent_path());
    std::string text;
    // Each finished song takes two lines, so 150 of them fill over 20,000 bytes, against a few
    // lines for the songs still pending.
    for (int song = 0; song < 150; ++song) {
        const std::string id = "hecha-" + std::to_string(song);
        text += submitted(id) + "\n" + R"({"record":"done","task_id":")" + id + "\"}\n";
    }
    // Besides its submission, p2 has a saved version and p1 was not found twice. The rewrite must
    // keep what belongs to pending songs and not just their names.
    text += submitted("p1") + "\n" + submitted("p2", "Sueños") + "\n" +
            R"({"record":"saved","task_id":"p2","version":2,"key":"clip-2"})" "\n"
            R"({"record":"not_found","task_id":"p1","time":1765000100})" "\n"
            R"({"record":"not_found","task_id":"p1","time":1765000900})" "\n";
    test::write_file(file(), text);
    Journal earlier(file());
    ASSERT_TRUE(earlier.add_submitted("vivo", "Viva", folder.path()));  // read it all, and is alive

    Journal compacting(file());
    // p1 and p2 are free. vivo is pending too, but its program is alive.
    EXPECT_EQ(compacting.count_free(), 2u);

    const std::string compacted = test::read_file(file());
    // What is left is three pending songs with their history, which fits well within 2000 bytes.
    EXPECT_LT(compacted.size(), 2000u);
    EXPECT_EQ(compacted.find("hecha-"), std::string::npos);
    ASSERT_TRUE(earlier.add_done("p1"));  // into the new file, found by reading it anew
    ASSERT_TRUE(earlier.add_done("vivo"));
    Journal later(file());
    const Claim claim = later.claim_free();
    // p1 and vivo were finished by the program that had read the old file. Had those records been
    // lost or put in the wrong place, p1 would show up here again.
    ASSERT_EQ(task_ids(claim.value()), (std::vector<std::string>{"p2"}));
    EXPECT_EQ(claim.value()[0].title, "Sueños");
    EXPECT_EQ(claim.value()[0].saved_versions, (std::map<std::size_t, std::string>{{2, "clip-2"}}));
    EXPECT_EQ(compacting.claim_free().value().size(), 0u) << "claimed by the later program";
}

TEST_F(JournalTest, CompactionKeepsWhatRecoveryCounts)
{
    fs::create_directories(file().parent_path());
    std::string text;
    for (int song = 0; song < 120; ++song) {
        const std::string id = "hecha-" + std::to_string(song);
        text += submitted(id) + "\n" + R"({"record":"done","task_id":")" + id + "\"}\n";
    }
    // Two failed searches at different times and one failed save. The rewrite must carry the count
    // of 2 and the first time, 1765000100, since the later one alone would give a wrong count and
    // a shorter wait.
    text += submitted("p1") + "\n" + R"({"record":"not_found","task_id":"p1","time":1765000100})" "\n"
            R"({"record":"not_found","task_id":"p1","time":1765009000})" "\n"
            R"({"record":"unsaved","task_id":"p1"})" "\n";
    test::write_file(file(), text);

    // This Journal is gone at the end of the statement; the claim holds its songs on its own.
    const Claim claim = Journal(file()).claim_free();

    ASSERT_EQ(claim.value().size(), 1u);
    EXPECT_EQ(claim.value()[0].times_not_found, 2);
    EXPECT_EQ(claim.value()[0].first_not_found.time_since_epoch(), std::chrono::seconds(1765000100));
    EXPECT_EQ(claim.value()[0].times_unsaved, 1);
    // Shows that a rewrite did take place; without it, the counts above would prove nothing about
    // what a rewrite keeps.
    EXPECT_EQ(test::read_file(file()).find("hecha-"), std::string::npos);
}

// A journal grown past its cap is read whole, in pieces, and rewritten with its pending
// songs alone: a song noted at its end, past the cap, is not lost.
TEST_F(JournalTest, PastItsCapTheJournalIsReadWholeAndRewritten)
{
    // Passed to the constructor as the journal's size cap. The text built below is over 3 MiB, so
    // it lies far past it.
    constexpr std::uint64_t CAP = 4096;
    fs::create_directories(file().parent_path());
    // One pending song stands first and another comes last, so leaving out either side of the cap
    // would lose one of them.
    std::string text = submitted("vieja") + "\n";
    for (int song = 0; song < 40; ++song) {
        const std::string id = "hecha-" + std::to_string(song);
        text += submitted(id) + "\n" + R"({"record":"done","task_id":")" + id + "\"}\n";
    }
    // Longer than any piece read at once: no record, skipped whole.
    text += std::string(3 << 20, 'x') + "\n";
    text += submitted("ultima", "Última") + "\n" + R"({"record":"saved","task_id":"ultima","version":1,"key":"k1"})" "\n";
    ASSERT_GT(text.size(), CAP);
    test::write_file(file(), text);

    test::Recorder recorder;
    Journal journal(file(), recorder.log_sink(), {}, CAP);
    EXPECT_EQ(journal.count_free(), 2u);

    // The rewrite is done by the time the count is given, and it is said in one line with the
    // number of songs kept.
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"La lista de canciones pendientes era demasiado grande; se "
                                                        "ha reescrito solo con sus 2 canciones pendientes."}));
    const std::string rewritten = test::read_file(file());
    EXPECT_LT(rewritten.size(), CAP);
    EXPECT_EQ(rewritten.find("hecha-"), std::string::npos);
    // A new Journal has nothing in memory, so both songs must come from the rewritten file. They
    // keep the order of the old one.
    const Claim claim = Journal(file(), {}, {}, CAP).claim_free();
    ASSERT_EQ(task_ids(claim.value()), (std::vector<std::string>{"vieja", "ultima"}));
    EXPECT_EQ(claim.value()[1].title, "Última");
    EXPECT_EQ(claim.value()[1].saved_versions, (std::map<std::size_t, std::string>{{1, "k1"}}));
}

// Whatever sits at the journal's path, the run goes on without it after one line: nothing
// hangs, grows without bound, or writes into a file it was never given.
TEST_F(JournalTest, AnythingButARegularFileMeansNoJournal)
{
    const fs::path other = folder.path() / "other.txt";
    // The name given to each case is what a failure shows. A case whose make returns false is
    // passed over.
    const struct {
        const char* name;
        std::function<bool()> make;  // false: this platform cannot make it
    } cases[] = {
        {"a file where the folder should be",
         [&] {
             // The loop has just made this folder; it has to go before a file can take its name.
             fs::remove_all(file().parent_path());
             test::write_file(file().parent_path(), "not a folder");
             return true;
         }},
        {"a folder", [&] { return fs::create_directories(file()); }},
        {"a pipe without a writer", [&] { return test::make_fifo(file()); }},
        {"a link to an endless device", [&] { return test::make_symlink(test::endless_device(), file()); }},
        {"a link to another file", [&] { return test::make_symlink(other, file()); }},
        {"a dangling link", [&] { return test::make_symlink(folder.path() / "nowhere", file()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears away what the case before planted. remove_all deletes a link and not what it
        // leads to, so other.txt stays.
        fs::remove_all(file().parent_path());
        fs::create_directories(file().parent_path());
        // The file a link leads to holds a valid journal line, so a Journal that followed the link
        // would count "ajena" as free. The count of 0 below shows that it was not followed.
        test::write_file(other, submitted("ajena") + "\n");
        if (!c.make()) {
            continue;
        }
        test::Recorder recorder;
        // Opening a pipe to read normally waits for a writer, and an endless device never comes to
        // its last byte. Either would show in the time taken.
        const auto started = std::chrono::steady_clock::now();
        {
            Journal journal(file(), recorder.log_sink());
            EXPECT_EQ(journal.count_free(), 0u);
            EXPECT_FALSE(journal.add_submitted("a", "A", folder.path()));
            EXPECT_FALSE(journal.add_saved("a", 1, "k"));
            EXPECT_FALSE(journal.add_done("a"));
            // The value of a failed claim is an empty list, so a caller that goes straight to the
            // songs finds none to recover.
            EXPECT_TRUE(journal.claim_free().value().empty());
            EXPECT_FALSE(journal.usable());
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << "a hang's bound";
        // Several calls fail but one line is logged: the journal is given up once, and later calls
        // fail without repeating it.
        ASSERT_EQ(recorder.lines.size(), 1u);
        EXPECT_TRUE(recorder.lines[0].starts_with("No se puede usar la lista de canciones pendientes (")) << recorder.lines[0];
        EXPECT_TRUE(recorder.lines[0].ends_with("); la ejecución sigue sin él.")) << recorder.lines[0];
        // No record was added through a link, and nothing was cut or rewritten at its far end.
        EXPECT_EQ(test::read_file(other), submitted("ajena") + "\n");
    }
}

TEST_F(JournalTest, ClaimOfAnUnusableJournalSaysWhy)
{
    // Makes a folder at the journal's own path, which no write can turn into a file.
    fs::create_directories(file());
    Journal journal(file());
    // No log is given here, so the result itself has to carry the failure. An empty list alone
    // would look the same as having nothing to recover.
    EXPECT_FALSE(journal.claim_free().ok());
    EXPECT_FALSE(journal.usable());
}

// A journal lost in the middle of a run never reports a later record as written, and the
// log names every task whose record was lost.
TEST_F(JournalTest, EveryRecordAfterTheJournalIsLostIsAFailure)
{
    test::Recorder recorder;
    Journal journal(file(), recorder.log_sink());
    ASSERT_TRUE(journal.add_submitted("a", "A", folder.path()));
    // The journal has already taken one record when a folder replaces it, so the loss has to be
    // noticed by a later write and not at the start.
    fs::remove(file());
    fs::create_directories(file());
    EXPECT_FALSE(journal.add_saved("a", 1, "k"));
    EXPECT_FALSE(journal.add_saved("a", 2, "k2"));
    EXPECT_FALSE(journal.add_done("a"));
    EXPECT_FALSE(journal.usable());
    // Three failed records give three lines, unlike a journal that was unusable from the start and
    // speaks once. Each line names the task, because the song is already noted as submitted and
    // what became of it is now missing.
    ASSERT_EQ(recorder.lines.size(), 3u);
    for (const std::string& line : recorder.lines) {
        EXPECT_TRUE(line.starts_with("No se pudo anotar la tarea a en la lista de canciones pendientes: ")) << line;
    }
}

// Another program holding the lock delays a run by a few seconds at most, and a stop
// request ends the wait at start-up at once.
TEST_F(JournalTest, WaitingForTheLockIsBoundedAndCanBeCancelled)
{
    fs::create_directories(file().parent_path());
    test::write_file(file(), submitted("a") + "\n");
    // The lock is a file beside the journal, with .lock in place of .jsonl. Holding it here plays
    // another program that does not let go until the test ends.
    const auto held = files::FileLock::acquire(fs::path(file()).replace_extension(".lock"), std::chrono::seconds(1));
    ASSERT_TRUE(held) << held.error().text;

    bool stop = false;
    // stop is captured by reference and is still false while the Journal is built. Setting it
    // before the claim makes the claim's own wait the one that is cut short.
    Journal cancelled(file(), {}, [&stop] { return stop; });
    stop = true;
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(cancelled.claim_free().ok());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));

    test::Recorder recorder;
    // No stop check is passed, so the wait can end in two ways only: the lock comes free, or
    // LOCK_WAIT runs out.
    Journal waiting(file(), recorder.log_sink());
    started = std::chrono::steady_clock::now();
    EXPECT_FALSE(waiting.add_submitted("b", "B", folder.path()));
    const auto waited = std::chrono::steady_clock::now() - started;
    // At least LOCK_WAIT, so that a lock freed within that time would still be used. The 20
    // seconds on top are room for a slow machine, not part of the promise.
    EXPECT_GE(waited, Journal::LOCK_WAIT);
    EXPECT_LT(waited, Journal::LOCK_WAIT + std::chrono::seconds(20));
    ASSERT_EQ(recorder.lines.size(), 1u);
    // A lock that stays busy counts as an unusable journal: the same line as for a bad file, with
    // the other program as the reason in brackets.
    EXPECT_TRUE(recorder.lines[0].starts_with("No se puede usar la lista de canciones pendientes (otro programa"))
        << recorder.lines[0];
}

}  // namespace
}  // namespace morvesk
