#include "engine/storage/list_file.h"

#include <mutex>
#include <set>
#include <string>

#include "engine/storage/file_layer.h"
#include "engine/storage/path_text.h"
#include "engine/storage/system_error_text.h"

namespace morvesk {
namespace {

// Far more than any run leaves waiting; a bound, so a damaged file is never read whole.
constexpr std::uint64_t WAITING_MAX_BYTES = 64ull << 20;

// One writer of the waiting files at a time in this process, and the lists whose holder
// the log has already named.
struct Waiting {
    std::mutex mutex;
    std::set<std::filesystem::path> told;
    std::set<std::filesystem::path> unreadable_told;
};

Waiting& waiting()
{
    static Waiting state;
    return state;
}

void tell_held(const ListFile& list, const LogSink& log)
{
    if (!waiting().told.insert(list.file).second) return;
    write_line(log, utf8_from_path(list.file.filename()) + " está abierto en otro programa: sus " +
                        std::string(list.what) + " se añadirán cuando se cierre.");
}

// With the waiting rows first; true when the file took them all. `error` is the failure
// otherwise.
bool add_with_waiting(const ListFile& list, std::string_view row, std::error_code& error, std::string& reason,
                      const LogSink& log)
{
    const std::filesystem::path kept = waiting_rows_file(list.file);
    files::FileResult<files::FileRead> earlier = files::read_regular(kept, 0, WAITING_MAX_BYTES);
    if (!earlier) {
        // Something else at that name (a folder, a link, a pipe) is left alone, and holds
        // back none of the rows that can go straight in.
        if (waiting().unreadable_told.insert(kept).second) {
            write_line(log, "No se pudieron leer las " + std::string(list.what) + " pendientes de " +
                                utf8_from_path(kept.filename()) + ": " + earlier.error().text);
        }
        earlier = files::FileRead{};
    }
    if (earlier->text.empty() && row.empty()) return true;
    const files::FileResult<> appended =
        files::append_locked(list.file, list.header, earlier->text + std::string(row), list.required_start);
    if (!appended) {
        error = appended.error().code;
        reason = !list.required_start.empty() && error == std::errc::bad_message ? std::string(list.not_a_list)
                                                                                 : append_error_text(error);
        return false;
    }
    // A kill right here adds the waiting rows a second time: never lost, at worst twice.
    if (!earlier->text.empty()) files::remove_file(kept);
    waiting().told.erase(list.file);
    return true;
}

}  // namespace

bool list_holds(const std::filesystem::path& list, const std::function<bool(std::string_view text)>& holds)
{
    constexpr std::uint64_t READ_MAX_BYTES = 256ull << 20;
    for (const std::filesystem::path& file : {list, waiting_rows_file(list)}) {
        const files::FileResult<files::FileRead> read = files::read_regular(file, 0, READ_MAX_BYTES);
        if (read && holds(read->text)) {
            return true;
        }
    }
    return false;
}

std::filesystem::path waiting_rows_file(const std::filesystem::path& list)
{
    std::filesystem::path kept = list;
    kept += ".pendiente";
    return kept;
}

Status append_to_list(const ListFile& list, std::string_view row, const LogSink& log)
{
    const std::lock_guard lock(waiting().mutex);
    std::error_code error;
    std::string reason;
    if (add_with_waiting(list, row, error, reason, log)) return {};
    if (!error || !files::is_held_elsewhere(error)) return fail(reason);
    if (const files::FileResult<> saved = files::append_durably(waiting_rows_file(list.file), row); !saved) {
        return fail(reason + "; " + saved.error().text);
    }
    tell_held(list, log);
    return {};
}

void add_waiting_rows(const ListFile& list, const LogSink& log)
{
    const std::lock_guard lock(waiting().mutex);
    std::error_code error;
    std::string reason;
    if (add_with_waiting(list, {}, error, reason, log)) return;
    if (error && files::is_held_elsewhere(error)) {
        tell_held(list, log);
        return;
    }
    write_line(log, "No se pudieron añadir las " + std::string(list.what) + " pendientes a " +
                        utf8_from_path(list.file.filename()) + ": " + reason);
}

}  // namespace morvesk
