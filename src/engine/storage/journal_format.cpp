/*
 * Turns journal records into lines of JSON and back, and replays them into the set of songs still
 * pending. A line is split into named members, by a quick reader first and by the JSON library
 * when that gives up, then checked kind by kind into a typed record, which is applied to the
 * contents by task id. Replay depends on order: a song's submission has to come before its other
 * records, since those of a task not pending change nothing. The rewriting goes the other way and
 * gives out records that, replayed in order, build the same pending songs and notes again, with
 * times kept to the second.
 */
#include "engine/storage/journal_format.h"

#include <algorithm>
#include <string_view>
#include <vector>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/storage/path_text.h"

namespace morvesk {
namespace {

using json = nlohmann::json;
using namespace journal_record;

// Cuts off the part below a second, so a time read back may be slightly earlier than the one
// noted.
long long seconds_of(JournalClock::time_point time)
{
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

// The member names written here are the ones read_line looks up, so a name changed on one side
// alone makes new records unreadable. Paths go out as UTF-8 text and come back through
// path_from_utf8.
json object_of(const JournalRecord& record)
{
    return std::visit(
        [](const auto& r) -> json {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, Submitted>) {
                json object = {{"record", "submitted"}, {"task_id", r.task_id},       {"title", r.title},
                               {"output", utf8_from_path(r.output)}, {"time", seconds_of(r.submitted)}, {"owner", r.owner}};
                // Left out when empty; read_line takes a missing "creation" as an empty one, so
                // the record still reads back the same.
                if (!r.creation.empty()) {
                    object["creation"] = r.creation;
                }
                return object;
            } else if constexpr (std::is_same_v<R, Creating>) {
                return {{"record", "creating"}, {"key", r.key},   {"title", r.title},
                        {"output", utf8_from_path(r.output)}, {"time", seconds_of(r.time)}, {"owner", r.owner}};
            } else if constexpr (std::is_same_v<R, CreationSettled>) {
                return {{"record", "creation_settled"}, {"key", r.key}};
            } else if constexpr (std::is_same_v<R, Claimed>) {
                return {{"record", "claimed"}, {"task_id", r.task_id}, {"owner", r.owner}};
            } else if constexpr (std::is_same_v<R, Saved>) {
                return {{"record", "saved"}, {"task_id", r.task_id}, {"version", r.version}, {"key", r.key}};
            } else if constexpr (std::is_same_v<R, Publishing>) {
                return {{"record", "publishing"}, {"task_id", r.task_id}, {"version", r.version},
                        {"key", r.publishing.key}, {"file", utf8_from_path(r.publishing.file)}};
            } else if constexpr (std::is_same_v<R, NotFound>) {
                return {{"record", "not_found"}, {"task_id", r.task_id}, {"time", seconds_of(r.time)}};
            } else if constexpr (std::is_same_v<R, Unsaved>) {
                return {{"record", "unsaved"}, {"task_id", r.task_id}};
            } else if constexpr (std::is_same_v<R, Done>) {
                return {{"record", "done"}, {"task_id", r.task_id}};
            } else if constexpr (std::is_same_v<R, ConversionAsked>) {
                // The conversion_id is not written: it comes later, in a "conversion_task" record
                // of its own.
                return {{"record", "conversion_asked"},     {"task_id", r.task_id},
                        {"version", r.conversion.version},  {"kind", r.conversion.kind},
                        {"audio_id", r.conversion.audio_id}, {"file", r.conversion.file}};
            } else if constexpr (std::is_same_v<R, ConversionTask>) {
                return {{"record", "conversion_task"}, {"task_id", r.task_id},       {"version", r.version},
                        {"kind", r.kind},              {"conversion_id", r.conversion_id}};
            } else if constexpr (std::is_same_v<R, ConversionSettled>) {
                return {{"record", "conversion_settled"}, {"task_id", r.task_id}, {"version", r.version},
                        {"kind", r.kind}};
            } else {
                // A kind added to JournalRecord without a branch above stops the build here,
                // instead of being written as "compacted".
                static_assert(std::is_same_v<R, Compacted>);
                return {{"record", "compacted"}, {"by", r.by}, {"time", seconds_of(r.time)}};
            }
        },
        record);
}

// A record's members as the reading needs them: texts, whole numbers, and anything else.
struct Member {
    // Fractions, booleans, null and nested values are "other": the member is there, but no reader
    // of a text or a number accepts it.
    enum class Kind { text, whole, negative, other };
    std::string_view name;
    Kind kind = Kind::other;
    std::string_view text;
    // The quick reading fills both numbers whatever the sign, so look at the kind before using
    // either.
    unsigned long long whole = 0;  // whole: the number
    long long negative = 0;        // negative: the number (a lone "-0" too)
};

// The members are views into the line or into dom, so a Record must not outlive the line it was
// read from. Moving one keeps the views good, because the moved json hands over its object; a
// copy's members would still point into the source's dom.
struct Record {
    bool object = false;
    json dom;  // what the members point into when the quick reading gave up
    std::vector<Member> members;

    // The last of that name, as the full reader keeps it.
    const Member* find(std::string_view name) const
    {
        // Searched from the back for the sake of repeated names: {"key":"a","key":"b"} gives "b"
        // by the quick reading too, where both members are in the list.
        for (auto member = members.rbegin(); member != members.rend(); ++member) {
            if (member->name == name) {
                return &*member;
            }
        }
        return nullptr;
    }
};

// Well-formed UTF-8 without control characters, as the full reader accepts in a text.
bool plain_text(std::string_view text)
{
    // Each turn checks one whole character and steps past it: the bytes c3 a9 set more to 1, a9
    // falls within 80 to bf, and i moves on by 2.
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
        const unsigned char c = byte(i);
        if (c < 0x80) {
            // JSON bars raw control characters below 0x20 in a text; 0x7f is allowed and passes.
            if (c < 0x20) {
                return false;
            }
            ++i;
            continue;
        }
        std::size_t more = 0;
        // The range for the second byte. It is narrower after four lead bytes: e0 and f0 would
        // otherwise allow overlong forms, ed the surrogates, and f4 code points past U+10FFFF.
        unsigned char low = 0x80, high = 0xbf;
        // c0 and c1 could only begin overlong forms of ASCII, so they fall through to the refusal,
        // as does a continuation byte with no lead before it.
        if (c >= 0xc2 && c <= 0xdf) {
            more = 1;
        } else if (c >= 0xe0 && c <= 0xef) {
            more = 2;
            if (c == 0xe0) low = 0xa0;
            if (c == 0xed) high = 0x9f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            more = 3;
            if (c == 0xf0) low = 0x90;
            if (c == 0xf4) high = 0x8f;
        } else {
            return false;
        }
        // The last byte of the character is at i + more and must lie within the text. With size 3
        // and a two-byte lead at 2, 2 + 1 >= 3 refuses it before anything past the end is read.
        if (i + more >= text.size()) {
            return false;
        }
        if (byte(i + 1) < low || byte(i + 1) > high) {
            return false;
        }
        for (std::size_t k = 2; k <= more; ++k) {
            if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) {
                return false;
            }
        }
        i += more + 1;
    }
    return true;
}

// The lines this program writes: one flat object of texts without escapes and of whole
// numbers, read without building a document (the journal is read whole at every start).
// False for anything else, which the full reader then reads.
bool read_flat(std::string_view line, std::vector<Member>& members)
{
    // The one position that skip, text and the loop below all move forward. When the reading
    // fails, members may already hold some entries, which the caller has to clear.
    std::size_t i = 0;
    const auto skip = [&] {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\n')) {
            ++i;
        }
    };
    // Reads a quoted text at i and leaves i just behind its closing quote. The result is a view of
    // the raw bytes, which is right only because a text with an escape is refused.
    const auto text = [&](std::string_view& out) {
        if (i >= line.size() || line[i] != '"') {
            return false;
        }
        const std::size_t start = ++i;
        std::size_t close = start;
        // Stops at a backslash as well as a quote: with an escape in it the raw bytes are not the
        // value, so the line goes to the full reader.
        while (close < line.size() && line[close] != '"' && line[close] != '\\') {
            ++close;
        }
        if (close == line.size() || line[close] != '"') {
            return false;
        }
        out = line.substr(start, close - start);
        i = close + 1;
        return plain_text(out);
    };
    skip();
    if (i >= line.size() || line[i] != '{') {
        return false;
    }
    ++i;
    skip();
    if (i < line.size() && line[i] == '}') {
        ++i;
    } else {
        for (;;) {
            Member member;
            // Also what refuses a trailing comma: after "," a name is required, and "}" is not the
            // start of one.
            if (!text(member.name)) {
                return false;
            }
            skip();
            if (i >= line.size() || line[i] != ':') {
                return false;
            }
            ++i;
            skip();
            if (i < line.size() && line[i] == '"') {
                if (!text(member.text)) {
                    return false;
                }
                member.kind = Member::Kind::text;
            } else {
                const bool minus = i < line.size() && line[i] == '-';
                if (minus) {
                    ++i;
                }
                // No digits at all means the value is something else, such as true, null, "[" or
                // "{", and count == 0 below hands the line over.
                const std::size_t digits = i;
                unsigned long long value = 0;
                for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
                    // May wrap round on a long run of digits. That is defined for an unsigned
                    // type, and the value is dropped below once count is over 18.
                    value = value * 10 + static_cast<unsigned>(line[i] - '0');
                }
                const std::size_t count = i - digits;
                // Past 18 digits, fractions and exponents: the full reader's own rules.
                if (count == 0 || count > 18 || (count > 1 && line[digits] == '0') ||
                    (i < line.size() && (line[i] == '.' || line[i] == 'e' || line[i] == 'E'))) {
                    return false;
                }
                member.kind = minus ? Member::Kind::negative : Member::Kind::whole;
                member.whole = value;
                // Cannot overflow: 18 digits come to at most 999,999,999,999,999,999, which a long
                // long holds with either sign.
                member.negative = -static_cast<long long>(value);
            }
            members.push_back(member);
            skip();
            if (i < line.size() && line[i] == ',') {
                ++i;
                skip();
                continue;
            }
            if (i < line.size() && line[i] == '}') {
                ++i;
                break;
            }
            return false;
        }
    }
    skip();
    // Anything but blanks after the closing brace is not one JSON object, so the full reader
    // decides.
    return i == line.size();
}

// Tries the quick reading, then the full one. A line that is no JSON object comes back with object
// false and no members, not as an error.
Record record_of(std::string_view line)
{
    Record record;
    if (read_flat(line, record.members)) {
        record.object = true;
        return record;
    }
    // The quick reading may have stored the first members before it gave up; kept, they would
    // stand beside the same ones read from dom.
    record.members.clear();
    // Without exceptions a torn or malformed line gives a discarded value, which is not an object
    // and so is caught by the next check.
    record.dom = json::parse(line.begin(), line.end(), nullptr, /*allow_exceptions=*/false);
    if (!record.dom.is_object()) {
        return record;
    }
    record.object = true;
    for (const auto& [name, value] : record.dom.items()) {
        Member member;
        member.name = name;
        if (value.is_string()) {
            member.kind = Member::Kind::text;
            // Points at the string held in dom. A copy taken with get would be gone at the end of
            // the statement and leave the view dangling.
            member.text = *value.get_ptr<const std::string*>();
        } else if (value.is_number_unsigned()) {
            member.kind = Member::Kind::whole;
            member.whole = value.get<unsigned long long>();
        } else if (value.is_number_integer()) {
            member.kind = Member::Kind::negative;
            member.negative = value.get<long long>();
        }
        record.members.push_back(member);
    }
    return record;
}

// Null both for a missing member and for one that is not a text. Where the two differ, as with
// "creation", the caller uses find. The pointer is into the record and lasts as long as it does.
const std::string_view* text_member(const Record& record, const char* name)
{
    const Member* found = record.find(name);
    return found != nullptr && found->kind == Member::Kind::text ? &found->text : nullptr;
}

// A version number: whole and above zero.
std::optional<std::size_t> version_member(const Record& record)
{
    // Zero is refused, and so is "-0", whose kind is negative.
    const Member* found = record.find("version");
    if (found == nullptr || found->kind != Member::Kind::whole || found->whole == 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found->whole);
}

// Seconds since 1970 up to the year 2200: a time past what the clock can hold would
// overflow into nonsense, and makes the record unreadable rather than expired.
std::optional<JournalClock::time_point> record_time(const Record& record)
{
    constexpr long long LATEST = 7'258'118'400;
    const Member* time = record.find("time");
    if (time == nullptr || (time->kind != Member::Kind::whole && time->kind != Member::Kind::negative)) {
        return std::nullopt;
    }
    // Compared while still unsigned, because the cast below would change a number too large for
    // long long: 18446744073709551615 would turn into -1.
    if (time->kind == Member::Kind::whole && time->whole > static_cast<unsigned long long>(LATEST)) {
        return std::nullopt;
    }
    const long long seconds = time->kind == Member::Kind::whole ? static_cast<long long>(time->whole) : time->negative;
    // Both ends are allowed: 0 and LATEST itself are readable times.
    if (seconds < 0 || seconds > LATEST) {
        return std::nullopt;
    }
    return JournalClock::time_point(std::chrono::seconds(seconds));
}

// An unreadable record of a song that names its task: it counts only while the song is
// pending.
struct Reading {
    LineRead read;
    // Empty when no task is named; the record then counts as unreadable whatever is pending.
    std::string unreadable_task;
};

Reading unreadable(std::string_view task = {})
{
    return {{std::nullopt, true}, std::string(task)};
}

// Has three outcomes: an empty Reading for a line to skip, an unreadable one for a known kind (or
// a "record" that is not a text) with bad members, and a record. The views taken from the members
// are copied into strings, because the record outlives both the line and the local Record.
Reading read_line(std::string_view line)
{
    const Record record = record_of(line);
    if (!record.object || record.find("record") == nullptr) {
        return {};
    }
    const std::string_view* kind = text_member(record, "record");
    if (kind == nullptr) {
        return unreadable();
    }
    // The kinds that are read back. "compacted" is not among them, so that line is skipped. A new
    // kind needs both an entry here and a branch below: with the entry alone it would reach the
    // end and be read as Done.
    static constexpr std::string_view KINDS[] = {"submitted",        "claimed",         "saved",
                                                 "publishing",       "not_found",       "unsaved",
                                                 "done",             "conversion_asked", "conversion_task",
                                                 "conversion_settled", "creating",       "creation_settled"};
    if (std::find(std::begin(KINDS), std::end(KINDS), *kind) == std::end(KINDS)) {
        return {};
    }
    const auto read = [](JournalRecord r) { return Reading{{std::move(r), false}, {}}; };
    // Notes of creations name no task: they have none yet.
    if (*kind == "creating") {
        const std::string_view* key = text_member(record, "key");
        const std::string_view* title = text_member(record, "title");
        const std::string_view* output = text_member(record, "output");
        const std::string_view* owner = text_member(record, "owner");
        const auto time = record_time(record);
        if (key == nullptr || key->empty() || title == nullptr || output == nullptr || owner == nullptr || !time) {
            return unreadable();
        }
        return read(Creating{
            {std::string(*key), std::string(*title), path_from_utf8(*output), *time, std::string(*owner)}});
    }
    if (*kind == "creation_settled") {
        const std::string_view* key = text_member(record, "key");
        return key == nullptr ? unreadable() : read(CreationSettled{std::string(*key)});
    }
    // Every kind from here on belongs to a task. Without its id the record cannot be matched to a
    // pending song, so it is counted as unreadable in any case.
    const std::string_view* task_view = text_member(record, "task_id");
    if (task_view == nullptr) {
        return unreadable();
    }
    const std::string task_id(*task_view);
    if (*kind == "submitted") {
        const std::string_view* title = text_member(record, "title");
        const std::string_view* output = text_member(record, "output");
        const std::string_view* owner = text_member(record, "owner");
        // Looked up with find so that a missing member, which is allowed, is told apart from one
        // of the wrong type, which is not.
        const Member* creation = record.find("creation");
        const auto time = record_time(record);
        // Reported without the task id, unlike the kinds below. A song whose submission cannot be
        // read is not made pending by it, so naming the task would leave the loss uncounted.
        if (title == nullptr || output == nullptr || owner == nullptr || !time ||
            (creation != nullptr && creation->kind != Member::Kind::text)) {
            return unreadable();
        }
        // Records of older programs settle no note.
        return read(Submitted{{task_id, std::string(*title), path_from_utf8(*output), *time}, std::string(*owner),
                              creation != nullptr ? std::string(creation->text) : ""});
    }
    if (*kind == "claimed") {
        const std::string_view* owner = text_member(record, "owner");
        return owner == nullptr ? unreadable(task_id) : read(Claimed{task_id, std::string(*owner)});
    }
    if (*kind == "saved") {
        const auto version = version_member(record);
        // As with "creation": missing is fine, but there and not a text is unreadable.
        const Member* key = record.find("key");
        if (!version || (key != nullptr && key->kind != Member::Kind::text)) {
            return unreadable(task_id);
        }
        // Records of older programs have no key.
        return read(Saved{task_id, *version, key != nullptr ? std::string(key->text) : ""});
    }
    if (*kind == "publishing") {
        const auto version = version_member(record);
        const std::string_view* key = text_member(record, "key");
        const std::string_view* file = text_member(record, "file");
        if (!version || key == nullptr || file == nullptr) {
            return unreadable(task_id);
        }
        return read(Publishing{task_id, *version, {std::string(*key), path_from_utf8(*file)}});
    }
    if (*kind == "not_found") {
        const auto when = record_time(record);
        return when ? read(NotFound{task_id, *when}) : unreadable(task_id);
    }
    if (*kind == "unsaved") {
        return read(Unsaved{task_id});
    }
    // Only the three conversion kinds of the list above begin this way. They share version and
    // kind, which are checked once here.
    if (kind->starts_with("conversion_")) {
        const auto version = version_member(record);
        const std::string_view* conversion_kind = text_member(record, "kind");
        if (!version || conversion_kind == nullptr || (*conversion_kind != "wav" && *conversion_kind != "stems")) {
            return unreadable(task_id);
        }
        const std::size_t number = *version;
        const std::string named_kind(*conversion_kind);
        if (*kind == "conversion_asked") {
            const std::string_view* audio_id = text_member(record, "audio_id");
            const std::string_view* file = text_member(record, "file");
            if (audio_id == nullptr || file == nullptr) {
                return unreadable(task_id);
            }
            // The empty last member is the conversion_id, which a ConversionTask record fills in
            // later.
            return read(ConversionAsked{task_id, {number, named_kind, std::string(*audio_id), std::string(*file), {}}});
        }
        if (*kind == "conversion_task") {
            const std::string_view* id = text_member(record, "conversion_id");
            return id == nullptr ? unreadable(task_id) : read(ConversionTask{task_id, number, named_kind, std::string(*id)});
        }
        // Only "conversion_settled" is left at this point.
        return read(ConversionSettled{task_id, number, named_kind});
    }
    // Only "done" is left of the list.
    return read(Done{task_id});
}

// Version and kind together identify a conversion: version 2 may have a "wav" and a "stems" at
// once. The pointer is into song.conversions, so adding or erasing there may invalidate it.
PendingConversion* find_conversion(PendingSong& song, std::size_t version, const std::string& kind)
{
    for (PendingConversion& conversion : song.conversions) {
        if (conversion.version == version && conversion.kind == kind) {
            return &conversion;
        }
    }
    return nullptr;
}

// Adds to both maps together, as Done removes from both: an order in by_task has its entry in
// entries. Numbers are not used again after a song is done, so entries stays in order of
// submission.
void add_pending(JournalContents& contents, PendingSong song, const std::string& owner)
{
    const std::uint64_t order = contents.next_order++;
    // Has to come before the next line, which moves the song and its task_id away.
    contents.by_task.emplace(song.task_id, order);
    contents.entries.emplace(order, JournalEntry{std::move(song), owner});
}

// Replays one record. Notes of creations go by their key, the rest by task id, and a record after
// Submitted takes effect only while its song is pending.
void apply(JournalContents& contents, const JournalRecord& record)
{
    if (const auto* creating = std::get_if<Creating>(&record)) {
        // A second note with the same key is ignored; the first one stays.
        contents.creations.emplace(creating->key, *creating);
        return;
    }
    if (const auto* settled = std::get_if<CreationSettled>(&record)) {
        contents.creations.erase(settled->key);
        return;
    }
    if (const auto* submitted = std::get_if<Submitted>(&record)) {
        // Done before looking at the task, so the note is settled even when the song is already
        // pending.
        if (!submitted->creation.empty()) {
            contents.creations.erase(submitted->creation);
        }
        // A repeated submission must not replace the entry, or the owner and the progress noted
        // since would be lost. After a Done the task is unknown again, and a submission would add
        // it anew.
        if (!contents.by_task.contains(submitted->task_id)) {
            add_pending(contents, PendingSong{*submitted}, submitted->owner);
        }
        return;
    }
    // Takes the task_id of whichever kinds have one; for those without, such as Compacted, it
    // gives an empty string, so the visit compiles for the whole variant.
    const std::string task_id = std::visit(
        [](const auto& r) {
            if constexpr (requires { r.task_id; }) {
                return r.task_id;
            } else {
                return std::string();
            }
        },
        record);
    const auto found = contents.by_task.find(task_id);
    if (found == contents.by_task.end()) {
        return;  // finished, or never known
    }
    JournalEntry& entry = contents.entries.at(found->second);
    if (const auto* claimed = std::get_if<Claimed>(&record)) {
        entry.owner = claimed->owner;
    } else if (const auto* saved = std::get_if<Saved>(&record)) {
        // Assigned and not inserted, so a later record of the same version replaces the key. The
        // publishing note of that version stays as it is.
        entry.song.saved_versions[saved->version] = saved->key;
    } else if (const auto* publishing = std::get_if<Publishing>(&record)) {
        entry.song.publishing[publishing->version] = publishing->publishing;
    } else if (const auto* not_found = std::get_if<NotFound>(&record)) {
        // Counts each one but keeps only the first time: records at 100 and then 200 leave a count
        // of 2 and first_not_found at 100.
        if (entry.song.times_not_found++ == 0) {
            entry.song.first_not_found = not_found->time;
        }
    } else if (std::holds_alternative<Unsaved>(record)) {
        ++entry.song.times_unsaved;
    } else if (const auto* asked = std::get_if<ConversionAsked>(&record)) {
        // A repeated request is ignored, so that a conversion_id already learned is not replaced
        // by an empty one.
        if (!find_conversion(entry.song, asked->conversion.version, asked->conversion.kind)) {
            entry.song.conversions.push_back(asked->conversion);
        }
    } else if (const auto* task = std::get_if<ConversionTask>(&record)) {
        // An answer to a conversion not noted, or settled already, is dropped and does not create
        // one.
        if (PendingConversion* conversion = find_conversion(entry.song, task->version, task->kind)) {
            conversion->conversion_id = task->conversion_id;
        }
    } else if (const auto* settled = std::get_if<ConversionSettled>(&record)) {
        std::erase_if(entry.song.conversions, [&](const PendingConversion& c) {
            return c.version == settled->version && c.kind == settled->kind;
        });
    } else if (std::holds_alternative<Done>(record)) {
        // Uses found before it is erased, since the next line invalidates it. From here on entry
        // refers to a destroyed object.
        contents.entries.erase(found->second);
        contents.by_task.erase(found);
        ++contents.finished;
    }
}

}  // namespace

// An indent of -1 puts the object on one line, and a newline inside a title is written as an
// escape, so the only raw "\n" is the one added at the end. Other characters stay as UTF-8, which
// the quick reader can take. Bytes that are not UTF-8 are replaced by U+FFFD, where the default
// would throw.
std::string journal_line(const JournalRecord& record)
{
    return object_of(record).dump(-1, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace) + "\n";
}

// Drops the task id of an unreadable record, so a caller cannot tell from this whether its song is
// still pending.
LineRead read_journal_line(std::string_view line)
{
    return read_line(line).read;
}

// The text has to begin at the start of a line. For "a\nbc" the last newline is at 1, so only "a"
// is read and 2 is returned; "bc" is left to be read again once its line is whole. Sets neither
// read_to nor first_line in the contents.
std::size_t read_journal_lines(std::string_view text, JournalContents& contents)
{
    const std::size_t end = text.rfind('\n');
    if (end == std::string_view::npos) {
        return 0;
    }
    std::size_t start = 0;
    while (start <= end) {
        // Always finds one, because start is not past the last newline. An empty line is no JSON
        // object and is skipped.
        const std::size_t stop = text.find('\n', start);
        const Reading reading = read_line(text.substr(start, stop - start));
        if (reading.read.record) {
            // Applied at once, before the next line is read: whether a later unreadable record
            // counts depends on which songs are pending at that point.
            apply(contents, *reading.read.record);
        } else if (reading.read.unreadable &&
                   (reading.unreadable_task.empty() || contents.by_task.contains(reading.unreadable_task))) {
            ++contents.unreadable;
        }
        start = stop + 1;
    }
    return end + 1;
}

// Gives records that apply turns back into the same songs and notes. Finished songs are left out,
// and the counts of finished and unreadable records are not carried over.
std::string compacted_journal(const JournalContents& contents, const std::string& me, JournalClock::time_point now)
{
    std::string text = journal_line(Compacted{me, now});
    for (const auto& [key, note] : contents.creations) {
        text += journal_line(Creating{note});
    }
    for (const auto& [order, entry] : contents.entries) {
        const PendingSong& song = entry.song;
        // Comes first for each song, since apply passes over the other kinds until the task is
        // pending. It names the present owner, so no Claimed is needed, and leaves creation empty,
        // so it settles none of the notes written above.
        text += journal_line(Submitted{song, entry.owner});
        for (const auto& [version, key] : song.saved_versions) {
            text += journal_line(Saved{song.task_id, version, key});
        }
        for (const auto& [version, publishing] : song.publishing) {
            text += journal_line(Publishing{song.task_id, version, publishing});
        }
        // The count has no member of its own in the records, so it is written as that many lines.
        // A count of 3 gives three NotFound lines, each with the first time, the only one kept.
        for (int time = 0; time < song.times_not_found; ++time) {
            text += journal_line(NotFound{song.task_id, song.first_not_found});
        }
        for (int time = 0; time < song.times_unsaved; ++time) {
            text += journal_line(Unsaved{song.task_id});
        }
        for (const PendingConversion& conversion : song.conversions) {
            PendingConversion asked = conversion;
            // A ConversionAsked holds no conversion_id; a known one follows in its own record.
            asked.conversion_id.clear();
            text += journal_line(ConversionAsked{song.task_id, asked});
            // Written after the request, because apply looks for the noted conversion to put the
            // id into.
            if (!conversion.conversion_id.empty()) {
                text += journal_line(ConversionTask{song.task_id, conversion.version, conversion.kind,
                                                    conversion.conversion_id});
            }
        }
    }
    return text;
}

}  // namespace morvesk
