/*
 * Pins the text form of the journal of pending songs: one JSON object to a line, written by
 * journal_line and read by read_journal_line. Reading a line ends in one of three ways: a record,
 * a line to skip quietly, or a line of the journal's own that cannot be used and is marked
 * unreadable. read_journal_lines applies the records in order to a JournalContents, which holds
 * the pending songs, the unsettled creations and counts of finished and unreadable ones.
 * compacted_journal turns such contents back into text, and reading that text must give the same
 * pending state. No disk is touched.
 */
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/storage/journal_format.h"
#include "engine/storage/path_text.h"

namespace morvesk {
namespace {

using namespace journal_record;

// Whole seconds, the grain the journal stores: a finer time would not read back equal.
JournalClock::time_point at(long long seconds)
{
    return JournalClock::time_point(std::chrono::seconds(seconds));
}

// The text other programs read and write, older ones and newer ones: it may not drift.
TEST(JournalFormat, EachRecordIsOneLineThatReadsBackAsItself)
{
    // The members stand in alphabetical order, whatever the order in the struct. An optional
    // member with nothing in it is left out: a Submitted without a creation has no "creation", and
    // a ConversionAsked without a task yet has no "conversion_id". Accents stay as plain UTF-8,
    // while quotes, backslashes and line breaks are escaped, as the last case shows; an unescaped
    // line break would split the record in two.
    const struct {
        JournalRecord record;
        std::string line;
    } cases[] = {
        {Submitted{{"t1", "Sueños de Cristal", path_from_utf8("/música/lote"), at(1765000000)}, "ab12"},
         R"({"output":"/música/lote","owner":"ab12","record":"submitted","task_id":"t1","time":1765000000,"title":"Sueños de Cristal"})"},
        {Claimed{"t1", "cd34"}, R"({"owner":"cd34","record":"claimed","task_id":"t1"})"},
        {Saved{"t1", 2, "clip-b"}, R"({"key":"clip-b","record":"saved","task_id":"t1","version":2})"},
        {NotFound{"t1", at(1765000100)}, R"({"record":"not_found","task_id":"t1","time":1765000100})"},
        {Unsaved{"t1"}, R"({"record":"unsaved","task_id":"t1"})"},
        {Publishing{"t1", 2, {"clip-b", path_from_utf8("/música/Version_2/Sueños_2.mp3")}},
         R"({"file":"/música/Version_2/Sueños_2.mp3","key":"clip-b","record":"publishing","task_id":"t1","version":2})"},
        {Done{"t1"}, R"({"record":"done","task_id":"t1"})"},
        {ConversionAsked{"t1", {2, "wav", "clip-b", "Version_2/Sueños_2.mp3", {}}},
         R"({"audio_id":"clip-b","file":"Version_2/Sueños_2.mp3","kind":"wav","record":"conversion_asked","task_id":"t1","version":2})"},
        {ConversionTask{"t1", 2, "stems", "sep01"},
         R"({"conversion_id":"sep01","kind":"stems","record":"conversion_task","task_id":"t1","version":2})"},
        {ConversionSettled{"t1", 2, "wav"}, R"({"kind":"wav","record":"conversion_settled","task_id":"t1","version":2})"},
        {Creating{{"ab12-1", "Sueños de Cristal", path_from_utf8("/música/lote"), at(1765000000), "ab12"}},
         R"({"key":"ab12-1","output":"/música/lote","owner":"ab12","record":"creating","time":1765000000,"title":"Sueños de Cristal"})"},
        {CreationSettled{"ab12-1"}, R"({"key":"ab12-1","record":"creation_settled"})"},
        {Submitted{{"t1", "Luz", path_from_utf8("/música/lote"), at(1765000000)}, "ab12", "ab12-1"},
         R"({"creation":"ab12-1","output":"/música/lote","owner":"ab12","record":"submitted","task_id":"t1","time":1765000000,"title":"Luz"})"},
        {Submitted{{"comillas \"y\\ barra", "línea\nnueva", path_from_utf8("C:\\Música"), at(0)}, "o"},
         R"({"output":"C:\\Música","owner":"o","record":"submitted","task_id":"comillas \"y\\ barra","time":0,"title":"línea\nnueva"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Writing and reading are each held against the same fixed text, so a slip made alike on
        // both sides cannot cancel out. The line end is added by the writer, and the reader is
        // given the line without it.
        EXPECT_EQ(journal_line(c.record), c.line + "\n");
        const LineRead read = read_journal_line(c.line);
        EXPECT_FALSE(read.unreadable);
        ASSERT_TRUE(read.record);
        EXPECT_TRUE(*read.record == c.record);
    }
}

// A song's conversions are pending until settled, and a rewritten file keeps them as they
// stand: the ones with a task and the one whose answer never came.
TEST(JournalFormat, ConversionsStayWithTheirSongUntilSettledAndSurviveARewrite)
{
    // wav is asked for, gets its task w1 and is asked for again after stems; the repeat neither
    // adds an entry nor clears w1. The flac line at the end adds no conversion and makes up the
    // one unreadable record.
    const std::string text =
        journal_line(Submitted{{"t1", "Luz", path_from_utf8("/out"), at(1765000000)}, "ab12"}) +
        journal_line(Saved{"t1", 1, "c1"}) +
        journal_line(ConversionAsked{"t1", {1, "wav", "c1", "Version_1/Luz.mp3", {}}}) +
        journal_line(ConversionTask{"t1", 1, "wav", "w1"}) +
        journal_line(ConversionAsked{"t1", {1, "stems", "c1", "Version_1/Luz.mp3", {}}}) +
        journal_line(ConversionAsked{"t1", {1, "wav", "c1", "Version_1/Luz.mp3", {}}}) +  // said twice, kept once
        R"({"kind":"flac","record":"conversion_task","task_id":"t1","version":1,"conversion_id":"x"})" "\n";
    JournalContents contents;
    read_journal_lines(text, contents);
    ASSERT_EQ(contents.entries.size(), 1u);
    // In the order they were first asked for. The last member is the conversion's task, still
    // empty for stems.
    const std::vector<PendingConversion> expected = {{1, "wav", "c1", "Version_1/Luz.mp3", "w1"},
                                                     {1, "stems", "c1", "Version_1/Luz.mp3", ""}};
    EXPECT_EQ(contents.entries.begin()->second.song.conversions, expected);
    EXPECT_EQ(contents.unreadable, 1u);

    // Read into contents of their own, so that what is compared comes from the rewritten text
    // alone.
    JournalContents rewritten;
    read_journal_lines(compacted_journal(contents, "cd34", at(1765000500)), rewritten);
    EXPECT_EQ(rewritten.entries.begin()->second.song, contents.entries.begin()->second.song);

    // Contents are a running state: reading one more line on top of them settles wav and leaves
    // stems as it was.
    read_journal_lines(journal_line(ConversionSettled{"t1", 1, "wav"}), contents);
    ASSERT_EQ(contents.entries.begin()->second.song.conversions.size(), 1u);
    EXPECT_EQ(contents.entries.begin()->second.song.conversions[0].kind, "stems");
}

// A creation's note stays until its task or its settling names it, whatever the song
// became, and a rewritten file keeps the unsettled ones.
TEST(JournalFormat, CreationNotesStayUntilSettledAndSurviveARewrite)
{
    // Output, time and owner are the same in each note, so the notes differ in key and title
    // alone.
    const auto note = [](const std::string& key, const std::string& title) {
        return Creating{{key, title, path_from_utf8("/out"), at(1765000000), "ab12"}};
    };
    // Three notes with three ends. ab12-1 is settled by the submitted record that names it, and
    // the end of that song does not bring it back; ab12-2 is settled by a record of its own;
    // ab12-3 is settled by nothing and must stay. Settling a key that was never noted leaves the
    // other notes alone.
    const std::string text = journal_line(note("ab12-1", "Uno")) + journal_line(note("ab12-2", "Dos")) +
                             journal_line(note("ab12-3", "Tres")) +
                             journal_line(Submitted{{"t1", "Uno", path_from_utf8("/out"), at(1765000001)}, "ab12", "ab12-1"}) +
                             journal_line(CreationSettled{"ab12-2"}) + journal_line(Done{"t1"}) +
                             journal_line(CreationSettled{"never-noted"});
    JournalContents contents;
    read_journal_lines(text, contents);
    EXPECT_TRUE(contents.entries.empty());
    ASSERT_EQ(contents.creations.size(), 1u);
    // The cast takes the note out of its record, the form in which creations are kept.
    EXPECT_EQ(contents.creations.at("ab12-3"), static_cast<CreationNote>(note("ab12-3", "Tres")));

    JournalContents rewritten;
    read_journal_lines(compacted_journal(contents, "cd34", at(1765000500)), rewritten);
    EXPECT_EQ(rewritten.creations, contents.creations);
    EXPECT_EQ(rewritten.unreadable, 0u);

    // The note keeps its key through the rewrite, so a settling written afterwards still finds it.
    read_journal_lines(journal_line(CreationSettled{"ab12-3"}), rewritten);
    EXPECT_TRUE(rewritten.creations.empty());
}

TEST(JournalFormat, ALineOfNoSongIsSkippedAndOneOfOursWithABadMemberIsUnreadable)
{
    // False marks what is skipped at no loss: a blank or torn line, JSON that is no object, an
    // object without a record member, and kinds not known here or holding no song. True marks
    // lines whose record member is of the wrong type, or whose kind is known but a member is
    // missing, empty or out of range. Versions count from 1, so 0 and -1 are refused.
    const struct {
        const char* line;
        bool unreadable;
    } cases[] = {
        {"", false},
        {R"({"record":"submitted","task_id":"t1","title":"Lu)", false},  // torn by a crash
        {R"(["record","done"])", false},
        {R"({"task_id":"t1"})", false},
        {R"({"record":"party","task_id":"t1"})", false},  // a newer program's kind
        {R"({"by":"ab12","record":"compacted","time":1765000000})", false},
        {R"({"record":7,"task_id":"t1"})", true},
        {R"({"record":"done"})", true},
        {R"({"record":"saved","task_id":"t1","version":0,"key":"k"})", true},
        {R"({"record":"saved","task_id":"t1","version":-1,"key":"k"})", true},
        {R"({"record":"not_found","task_id":"t1"})", true},
        {R"({"record":"publishing","task_id":"t1","version":1,"key":"k"})", true},
        {R"({"record":"publishing","task_id":"t1","version":0,"key":"k","file":"/x.mp3"})", true},
        {R"({"record":"submitted","task_id":"t1","title":"t","output":"/x","time":7258118401,"owner":"o"})", true},
        {R"({"record":"submitted","task_id":"t1","title":"t","output":"/x","time":1,"owner":"o","creation":7})", true},
        {R"({"record":"creating","key":"k","output":"/x","time":1,"owner":"o"})", true},
        {R"({"record":"creating","key":"","title":"t","output":"/x","time":1,"owner":"o"})", true},
        {R"({"record":"creation_settled"})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const LineRead read = read_journal_line(c.line);
        // Neither sort gives a record; the flag alone tells a line to ignore from a loss to
        // report.
        EXPECT_FALSE(read.record);
        EXPECT_EQ(read.unreadable, c.unreadable);
    }
}

// Lines are read by a quick reader where they are plain and by the full JSON reader
// otherwise: both must say the same of every line, at the edges between them too.
TEST(JournalFormat, PlainAndUnusualLinesReadAsTheJsonSays)
{
    const struct {
        std::string line;
        std::optional<JournalRecord> record;
        bool unreadable;
    } cases[] = {
        {R"( { "record" : "done" ,	"task_id" : "t1" } )", Done{"t1"}, false},
        {"{\"record\":\"done\",\"task_id\":\"t\xF0\x9F\x8E\xB5\"}", Done{"t\xF0\x9F\x8E\xB5"}, false},
        {R"({"record":"done","task_id":"t\u00e9"})", Done{"t\xC3\xA9"}, false},
        {R"({"record":"done","task_id":"t1","extra":[1,{"a":null}],"flag":true})", Done{"t1"}, false},
        {R"({"record":"saved","task_id":"t1","version":1,"version":2})", Saved{"t1", 2, ""}, false},
        {R"({"record":"claimed","record":"done","task_id":"t1"})", Done{"t1"}, false},
        // Not JSON: skipped, whoever reads them.
        {"{\"record\":\"done\",\"task_id\":\"t\xC0\x80\"}", std::nullopt, false},          // overlong
        {"{\"record\":\"done\",\"task_id\":\"t\xED\xA0\x80\"}", std::nullopt, false},      // surrogate
        {"{\"record\":\"done\",\"task_id\":\"t\xF4\x90\x80\x80\"}", std::nullopt, false},  // past U+10FFFF
        {"{\"record\":\"done\",\"task_id\":\"t\xC3\"}", std::nullopt, false},              // cut short
        {"{\"record\":\"done\",\"task_id\":\"t\t1\"}", std::nullopt, false},               // raw control
        {R"({"record":"done","task_id":"t1"} x)", std::nullopt, false},
        {R"({"record":"done","task_id":"t1",})", std::nullopt, false},
        {R"({"record":"saved","task_id":"t1","version":01})", std::nullopt, false},
        // JSON, but not a member this reads.
        {R"({"record":"saved","task_id":"t1","version":-0})", std::nullopt, true},
        {R"({"record":"saved","task_id":"t1","version":2.0})", std::nullopt, true},
        {R"({"record":"saved","task_id":"t1","version":1e0})", std::nullopt, true},
        {R"({"record":"not_found","task_id":"t1","time":-5})", std::nullopt, true},
        {R"({"record":"not_found","task_id":"t1","time":1000000000000000000000})", std::nullopt, true},
        {R"({"record":"not_found","task_id":"t1","time":18446744073709551615})", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const LineRead read = read_journal_line(c.line);
        // Version 2.0 is unreadable although its value is whole: a number must be written as an
        // integer. The time 18446744073709551615 fits an unsigned 64-bit integer but would turn
        // into -1 in a signed one, so it has to be refused before it is converted.
        EXPECT_EQ(read.unreadable, c.unreadable);
        // Stops here when one side has a record and the other has none, since both are
        // dereferenced below.
        ASSERT_EQ(read.record.has_value(), c.record.has_value());
        if (c.record) {
            EXPECT_TRUE(*read.record == *c.record);
        }
    }
}

TEST(JournalFormat, ASavedRecordOfAnOlderProgramHasNoKey)
{
    // A missing key becomes empty text and does not make the line unreadable, so the saved version
    // still counts.
    const LineRead read = read_journal_line(R"({"record":"saved","task_id":"t1","version":1})");
    ASSERT_TRUE(read.record);
    EXPECT_TRUE(*read.record == JournalRecord(Saved{"t1", 1, ""}));
}

// A rewritten file says of every pending song what the old one said, and nothing of the
// finished ones.
TEST(JournalFormat, TheCompactedTextReadsBackAsThePendingSongs)
{
    // a gathers a saved version, a file being published and a new owner; b is not found twice and
    // then unsaved; c is finished. Between them they put most of what a pending song can carry
    // through the rewrite.
    const std::vector<JournalRecord> history = {
        Submitted{{"a", "Uno", path_from_utf8("/música/uno"), at(1765000000)}, "gone"},
        Submitted{{"b", "Dos", path_from_utf8("/música/dos"), at(1765000001)}, "gone"},
        Submitted{{"c", "Tres", path_from_utf8("/música/tres"), at(1765000002)}, "gone"},
        Saved{"a", 2, "clip-2"},
        Publishing{"a", 1, {"clip-1", path_from_utf8("/música/uno/Version_1/Uno_1.mp3")}},
        Claimed{"a", "live"},
        NotFound{"b", at(1765000500)},
        NotFound{"b", at(1765000900)},
        Unsaved{"b"},
        Done{"c"},
    };
    std::string text;
    for (const JournalRecord& record : history) {
        text += journal_line(record);
    }
    JournalContents before;
    // The result is how many bytes were taken in: all of them, since every line has its end.
    ASSERT_EQ(read_journal_lines(text, before), text.size());
    // c has left the entries and lives on as a count.
    ASSERT_EQ(before.finished, 1u);

    const std::string compacted = compacted_journal(before, "me", at(1765001000));
    // The new text opens with a record of who rewrote it and when. It belongs to no song, and
    // reading it adds nothing to the unreadable count checked below.
    EXPECT_TRUE(compacted.starts_with(journal_line(Compacted{"me", at(1765001000)})));
    JournalContents after;
    ASSERT_EQ(read_journal_lines(compacted, after), compacted.size());
    EXPECT_EQ(after.finished, 0u);
    EXPECT_EQ(after.unreadable, 0u);
    ASSERT_EQ(after.entries.size(), 2u);
    // The songs are paired by position, not by key: what a rewrite must keep is their sequence,
    // while the numbers that order them may differ.
    auto expected = before.entries.begin();
    for (const auto& [order, entry] : after.entries) {
        SCOPED_TRACE(entry.song.task_id);
        EXPECT_EQ(entry.owner, expected->second.owner);
        EXPECT_TRUE(entry.song == expected->second.song);
        ++expected;
    }
    // gone submitted the song and live claimed it later; the rewrite has to keep the latest owner.
    EXPECT_EQ(after.entries.begin()->second.owner, "live");
    // b was not found at 1765000500 and again at 1765000900. The earlier time is the one kept.
    EXPECT_EQ(std::next(after.entries.begin())->second.song.first_not_found, at(1765000500));
}

}  // namespace
}  // namespace morvesk
