#include "engine/storage/journal_format.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/storage/path_text.h"

namespace morvesk {
namespace {

using json = nlohmann::json;
using namespace journal_record;

long long seconds_of(JournalClock::time_point time)
{
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

json object_of(const JournalRecord& record)
{
    return std::visit(
        [](const auto& r) -> json {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, Submitted>) {
                return {{"record", "submitted"}, {"task_id", r.task_id},       {"title", r.title},
                        {"output", utf8_from_path(r.output)}, {"time", seconds_of(r.time)}, {"owner", r.owner}};
            } else if constexpr (std::is_same_v<R, Claimed>) {
                return {{"record", "claimed"}, {"task_id", r.task_id}, {"owner", r.owner}};
            } else if constexpr (std::is_same_v<R, Saved>) {
                return {{"record", "saved"}, {"task_id", r.task_id}, {"version", r.version}, {"key", r.key}};
            } else if constexpr (std::is_same_v<R, Publishing>) {
                return {{"record", "publishing"}, {"task_id", r.task_id}, {"version", r.version}, {"key", r.key},
                        {"file", utf8_from_path(r.file)}};
            } else if constexpr (std::is_same_v<R, NotFound>) {
                return {{"record", "not_found"}, {"task_id", r.task_id}, {"time", seconds_of(r.time)}};
            } else if constexpr (std::is_same_v<R, Unsaved>) {
                return {{"record", "unsaved"}, {"task_id", r.task_id}};
            } else if constexpr (std::is_same_v<R, Done>) {
                return {{"record", "done"}, {"task_id", r.task_id}};
            } else if constexpr (std::is_same_v<R, ConversionAsked>) {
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
                static_assert(std::is_same_v<R, Compacted>);
                return {{"record", "compacted"}, {"by", r.by}, {"time", seconds_of(r.time)}};
            }
        },
        record);
}

const std::string* text_member(const json& record, const char* name)
{
    const auto found = record.find(name);
    return found != record.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

// Seconds since 1970 up to the year 2200: a time past what the clock can hold would
// overflow into nonsense, and makes the record unreadable rather than expired.
std::optional<JournalClock::time_point> record_time(const json& record)
{
    constexpr long long LATEST = 7'258'118'400;
    const auto time = record.find("time");
    if (time == record.end() || !time->is_number_integer()) {
        return std::nullopt;
    }
    if (time->is_number_unsigned() && time->get<unsigned long long>() > static_cast<unsigned long long>(LATEST)) {
        return std::nullopt;
    }
    const long long seconds = time->get<long long>();
    if (seconds < 0 || seconds > LATEST) {
        return std::nullopt;
    }
    return JournalClock::time_point(std::chrono::seconds(seconds));
}

// An unreadable record of a song that names its task: it counts only while the song is
// pending.
struct Reading {
    LineRead read;
    std::string unreadable_task;
};

Reading unreadable(std::string task = {})
{
    return {{std::nullopt, true}, std::move(task)};
}

Reading read_line(std::string_view line)
{
    const json record = json::parse(line.begin(), line.end(), nullptr, /*allow_exceptions=*/false);
    if (!record.is_object() || !record.contains("record")) {
        return {};
    }
    const std::string* kind = text_member(record, "record");
    if (kind == nullptr) {
        return unreadable();
    }
    static const char* const KINDS[] = {"submitted",        "claimed",         "saved",
                                        "publishing",       "not_found",       "unsaved",
                                        "done",             "conversion_asked", "conversion_task",
                                        "conversion_settled"};
    if (std::find(std::begin(KINDS), std::end(KINDS), *kind) == std::end(KINDS)) {
        return {};
    }
    const std::string* task_id = text_member(record, "task_id");
    if (task_id == nullptr) {
        return unreadable();
    }
    const auto read = [](JournalRecord r) { return Reading{{std::move(r), false}, {}}; };
    if (*kind == "submitted") {
        const std::string* title = text_member(record, "title");
        const std::string* output = text_member(record, "output");
        const std::string* owner = text_member(record, "owner");
        const auto time = record_time(record);
        if (title == nullptr || output == nullptr || owner == nullptr || !time) {
            return unreadable();
        }
        return read(Submitted{*task_id, *title, path_from_utf8(*output), *time, *owner});
    }
    if (*kind == "claimed") {
        const std::string* owner = text_member(record, "owner");
        return owner == nullptr ? unreadable(*task_id) : read(Claimed{*task_id, *owner});
    }
    if (*kind == "saved") {
        const auto version = record.find("version");
        const auto key = record.find("key");
        if (version == record.end() || !version->is_number_unsigned() || version->get<std::size_t>() == 0 ||
            (key != record.end() && !key->is_string())) {
            return unreadable(*task_id);
        }
        // Records of older programs have no key.
        return read(Saved{*task_id, version->get<std::size_t>(), key != record.end() ? key->get<std::string>() : ""});
    }
    if (*kind == "publishing") {
        const auto version = record.find("version");
        const std::string* key = text_member(record, "key");
        const std::string* file = text_member(record, "file");
        if (version == record.end() || !version->is_number_unsigned() || version->get<std::size_t>() == 0 ||
            key == nullptr || file == nullptr) {
            return unreadable(*task_id);
        }
        return read(Publishing{*task_id, version->get<std::size_t>(), *key, path_from_utf8(*file)});
    }
    if (*kind == "not_found") {
        const auto when = record_time(record);
        return when ? read(NotFound{*task_id, *when}) : unreadable(*task_id);
    }
    if (*kind == "unsaved") {
        return read(Unsaved{*task_id});
    }
    if (kind->starts_with("conversion_")) {
        const auto version = record.find("version");
        const std::string* conversion_kind = text_member(record, "kind");
        if (version == record.end() || !version->is_number_unsigned() || version->get<std::size_t>() == 0 ||
            conversion_kind == nullptr || (*conversion_kind != "wav" && *conversion_kind != "stems")) {
            return unreadable(*task_id);
        }
        const std::size_t number = version->get<std::size_t>();
        if (*kind == "conversion_asked") {
            const std::string* audio_id = text_member(record, "audio_id");
            const std::string* file = text_member(record, "file");
            if (audio_id == nullptr || file == nullptr) {
                return unreadable(*task_id);
            }
            return read(ConversionAsked{*task_id, {number, *conversion_kind, *audio_id, *file, {}}});
        }
        if (*kind == "conversion_task") {
            const std::string* id = text_member(record, "conversion_id");
            return id == nullptr ? unreadable(*task_id) : read(ConversionTask{*task_id, number, *conversion_kind, *id});
        }
        return read(ConversionSettled{*task_id, number, *conversion_kind});
    }
    return read(Done{*task_id});
}

PendingConversion* find_conversion(PendingSong& song, std::size_t version, const std::string& kind)
{
    for (PendingConversion& conversion : song.conversions) {
        if (conversion.version == version && conversion.kind == kind) {
            return &conversion;
        }
    }
    return nullptr;
}

void add_pending(JournalContents& contents, PendingSong song, const std::string& owner)
{
    const std::uint64_t order = contents.next_order++;
    contents.by_task.emplace(song.task_id, order);
    contents.entries.emplace(order, JournalEntry{std::move(song), owner});
}

void apply(JournalContents& contents, const JournalRecord& record)
{
    if (const auto* submitted = std::get_if<Submitted>(&record)) {
        if (!contents.by_task.contains(submitted->task_id)) {
            PendingSong song;
            song.task_id = submitted->task_id;
            song.title = submitted->title;
            song.output = submitted->output;
            song.submitted = submitted->time;
            add_pending(contents, std::move(song), submitted->owner);
        }
        return;
    }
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
        entry.song.saved_versions[saved->version] = saved->key;
    } else if (const auto* publishing = std::get_if<Publishing>(&record)) {
        entry.song.publishing[publishing->version] = {publishing->key, publishing->file};
    } else if (const auto* not_found = std::get_if<NotFound>(&record)) {
        if (entry.song.times_not_found++ == 0) {
            entry.song.first_not_found = not_found->time;
        }
    } else if (std::holds_alternative<Unsaved>(record)) {
        ++entry.song.times_unsaved;
    } else if (const auto* asked = std::get_if<ConversionAsked>(&record)) {
        if (!find_conversion(entry.song, asked->conversion.version, asked->conversion.kind)) {
            entry.song.conversions.push_back(asked->conversion);
        }
    } else if (const auto* task = std::get_if<ConversionTask>(&record)) {
        if (PendingConversion* conversion = find_conversion(entry.song, task->version, task->kind)) {
            conversion->conversion_id = task->conversion_id;
        }
    } else if (const auto* settled = std::get_if<ConversionSettled>(&record)) {
        std::erase_if(entry.song.conversions, [&](const PendingConversion& c) {
            return c.version == settled->version && c.kind == settled->kind;
        });
    } else if (std::holds_alternative<Done>(record)) {
        contents.entries.erase(found->second);
        contents.by_task.erase(found);
        ++contents.finished;
    }
}

}  // namespace

std::string journal_line(const JournalRecord& record)
{
    return object_of(record).dump(-1, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace) + "\n";
}

LineRead read_journal_line(std::string_view line)
{
    return read_line(line).read;
}

std::size_t read_journal_lines(std::string_view text, JournalContents& contents)
{
    const std::size_t end = text.rfind('\n');
    if (end == std::string_view::npos) {
        return 0;
    }
    std::size_t start = 0;
    while (start <= end) {
        const std::size_t stop = text.find('\n', start);
        const Reading reading = read_line(text.substr(start, stop - start));
        if (reading.read.record) {
            apply(contents, *reading.read.record);
        } else if (reading.read.unreadable &&
                   (reading.unreadable_task.empty() || contents.by_task.contains(reading.unreadable_task))) {
            ++contents.unreadable;
        }
        start = stop + 1;
    }
    return end + 1;
}

std::string compacted_journal(const JournalContents& contents, const std::string& me, JournalClock::time_point now)
{
    std::string text = journal_line(Compacted{me, now});
    for (const auto& [order, entry] : contents.entries) {
        const PendingSong& song = entry.song;
        text += journal_line(Submitted{song.task_id, song.title, song.output, song.submitted, entry.owner});
        for (const auto& [version, key] : song.saved_versions) {
            text += journal_line(Saved{song.task_id, version, key});
        }
        for (const auto& [version, publishing] : song.publishing) {
            text += journal_line(Publishing{song.task_id, version, publishing.key, publishing.file});
        }
        for (int time = 0; time < song.times_not_found; ++time) {
            text += journal_line(NotFound{song.task_id, song.first_not_found});
        }
        for (int time = 0; time < song.times_unsaved; ++time) {
            text += journal_line(Unsaved{song.task_id});
        }
        for (const PendingConversion& conversion : song.conversions) {
            PendingConversion asked = conversion;
            asked.conversion_id.clear();
            text += journal_line(ConversionAsked{song.task_id, asked});
            if (!conversion.conversion_id.empty()) {
                text += journal_line(ConversionTask{song.task_id, conversion.version, conversion.kind,
                                                    conversion.conversion_id});
            }
        }
    }
    return text;
}

}  // namespace morvesk
