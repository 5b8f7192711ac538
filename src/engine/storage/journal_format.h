#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The journal's text: one JSON object per line, each a record of what happened to one
// submitted song. Reading and writing side by side, without touching the disk.
namespace morvesk {

using JournalClock = std::chrono::system_clock;

// A version about to get its name: where it goes, and what names it in the service's
// answers, as PendingSong::saved_versions keys it.
struct PublishingVersion {
    std::string key;
    std::filesystem::path file;
    bool operator==(const PublishingVersion&) const = default;
};

// A paid conversion of a saved version (its WAV, or its voice and instrumental apart),
// noted before it was asked for. A song with one unsettled is still pending.
struct PendingConversion {
    std::size_t version = 0;
    std::string kind;      // "wav" or "stems"
    std::string audio_id;  // the version's id in the service's answers
    std::string file;      // the saved version, relative to the song's folder, UTF-8
    std::string conversion_id;  // the service's task for it; empty while its answer is not known
    bool operator==(const PendingConversion&) const = default;
};

// A song as its submission is noted: what the journal knows of it before anything is saved.
struct SubmittedSong {
    std::string task_id;
    std::string title;
    std::filesystem::path output;  // the folder of the run that submitted it
    JournalClock::time_point submitted;
    bool operator==(const SubmittedSong&) const = default;
};

// A submitted song whose files are not all saved yet.
struct PendingSong : SubmittedSong {
    // Version number -> what names that version in the service's answers (its clip id,
    // else its address; empty in records of older programs, matched by position).
    std::map<std::size_t, std::string> saved_versions = {};
    // Earlier recoveries the service answered that it does not know the task.
    int times_not_found = 0;
    JournalClock::time_point first_not_found = {};
    // Earlier recoveries that found nowhere on the disk to save a version.
    int times_unsaved = 0;
    // Versions noted as about to be published, by version number: one of them not saved may
    // be on the disk already without its row, playlist entry or .lrc.
    std::map<std::size_t, PublishingVersion> publishing = {};
    std::vector<PendingConversion> conversions = {};  // asked for and not settled, in order asked
    bool operator==(const PendingSong&) const = default;
};

// A song's creation noted before it is asked for, by a key of its own: one left
// unsettled by a program that is gone may be made and paid for, with no task to follow.
struct CreationNote {
    std::string key;
    std::string title;
    std::filesystem::path output;
    JournalClock::time_point time;
    std::string owner;
    bool operator==(const CreationNote&) const = default;
};

namespace journal_record {

// The song as it is sent, and the program that sent it.
struct Submitted : SubmittedSong {
    std::string owner;
    std::string creation = {};  // the key of the note it settles; empty in records of older programs
    bool operator==(const Submitted&) const = default;
};
// Written before a creation is asked for. Older programs skip it.
struct Creating : CreationNote {
    bool operator==(const Creating&) const = default;
};
// The creation's answer is known, or it never left: the note is not said again.
struct CreationSettled {
    std::string key;
    bool operator==(const CreationSettled&) const = default;
};
// Another program took the song over.
struct Claimed {
    std::string task_id;
    std::string owner;
    bool operator==(const Claimed&) const = default;
};
struct Saved {
    std::string task_id;
    std::size_t version = 0;
    std::string key;  // empty in records of older programs
    bool operator==(const Saved&) const = default;
};
// A version about to get its name, noted before it does: a program killed before the
// version's Saved record leaves the name for recovery to find. Older programs skip it.
struct Publishing {
    std::string task_id;
    std::size_t version = 0;
    PublishingVersion publishing;  // as the pending song keeps it
    bool operator==(const Publishing&) const = default;
};
// The service said it does not know the task.
struct NotFound {
    std::string task_id;
    JournalClock::time_point time;
    bool operator==(const NotFound&) const = default;
};
// A version of the song found nowhere on the disk to go.
struct Unsaved {
    std::string task_id;
    bool operator==(const Unsaved&) const = default;
};
struct Done {
    std::string task_id;
    bool operator==(const Done&) const = default;
};
// Written before the conversion is asked for: from here on it is never asked again.
struct ConversionAsked {
    std::string task_id;
    PendingConversion conversion;  // without its conversion_id
    bool operator==(const ConversionAsked&) const = default;
};
// The service's answer to it: the task to query.
struct ConversionTask {
    std::string task_id;
    std::size_t version = 0;
    std::string kind;
    std::string conversion_id;
    bool operator==(const ConversionTask&) const = default;
};
// Saved, failed or given up: nothing more is done for it.
struct ConversionSettled {
    std::string task_id;
    std::size_t version = 0;
    std::string kind;
    bool operator==(const ConversionSettled&) const = default;
};
// The first line of a rewritten file: every program that read the old one reads anew.
// Read back as a line of no song.
struct Compacted {
    std::string by;
    JournalClock::time_point time;
    bool operator==(const Compacted&) const = default;
};

}  // namespace journal_record

using JournalRecord =
    std::variant<journal_record::Submitted, journal_record::Claimed, journal_record::Saved, journal_record::NotFound,
                 journal_record::Unsaved, journal_record::Done, journal_record::Compacted,
                 journal_record::ConversionAsked, journal_record::ConversionTask, journal_record::ConversionSettled,
                 journal_record::Publishing, journal_record::Creating, journal_record::CreationSettled>;

// The line that holds the record, ended by "\n".
std::string journal_line(const JournalRecord& record);

// What one line (without its "\n") says. A line that is no record of ours (the last one
// may be torn by a crash; a newer program may write kinds this one does not know) is
// skipped; one of ours with a member missing or of the wrong type is unreadable.
struct LineRead {
    std::optional<JournalRecord> record;
    bool unreadable = false;
};
LineRead read_journal_line(std::string_view line);

// What the journal has read of its file so far: the pending songs alone, so that memory
// follows them and not the file's size.
struct JournalEntry {
    PendingSong song;
    std::string owner;
};
struct JournalContents {
    std::map<std::uint64_t, JournalEntry> entries;  // by order of submission
    std::map<std::string, std::uint64_t> by_task;
    std::map<std::string, CreationNote> creations;  // unsettled, by key
    std::uint64_t next_order = 0;
    std::size_t finished = 0;    // songs done whose records are still in the file
    std::size_t unreadable = 0;  // records dropped for a member missing or of the wrong type
    std::uint64_t read_to = 0;   // the end of the last whole line read
    std::string first_line;      // tells the same file from one emptied and written anew
};

// Reads the whole lines of `text` into `contents`; gives how many bytes they took. A
// record of a song not pending (finished, or never known) changes nothing.
std::size_t read_journal_lines(std::string_view text, JournalContents& contents);

// The file that says what `contents` says, with the pending songs and unsettled notes alone, under a first
// line by `me` at `now`.
std::string compacted_journal(const JournalContents& contents, const std::string& me, JournalClock::time_point now);

}  // namespace morvesk
