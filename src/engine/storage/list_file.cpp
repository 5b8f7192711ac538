#include "engine/storage/list_file.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/file_layer.h"
#include "engine/storage/path_text.h"
#include "engine/storage/system_error_text.h"

namespace morvesk {
namespace {

// Far more than any run leaves waiting; a bound, so a damaged file is never read whole.
constexpr std::uint64_t WAITING_MAX_BYTES = 64ull << 20;
// How much of the list's end is looked through for waiting rows it holds already: a
// program killed before it emptied the waiting file put them at the end, and what others
// added after them is far less.
constexpr std::uint64_t LIST_TAIL_BYTES = 64ull << 20;
// Another program holds the waiting file while it writes the list, which it may wait for
// for about two seconds on Windows.
constexpr auto WAITING_LOCK_WAIT = std::chrono::seconds(30);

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

// The waiting file, held while the list is written so that no program adds to it or
// empties it meanwhile, and its whole rows. A row cut short at its end (its writer was
// killed while writing it, before it could say the row was kept) is none.
struct Kept {
    files::LockedFile file;
    std::vector<std::string> rows;
    std::uint64_t whole_bytes = 0;
};

files::FileResult<Kept> hold_kept(const ListFile& list, files::LockedFile::Missing missing)
{
    files::FileResult<files::LockedFile> held =
        files::LockedFile::open(waiting_rows_file(list.file), missing, WAITING_LOCK_WAIT);
    if (!held) {
        return fail(held.error());
    }
    Kept kept;
    kept.file = std::move(*held);
    if (!kept.file.is_open()) {
        return kept;
    }
    const files::FileResult<std::string> text = kept.file.read(WAITING_MAX_BYTES);
    if (!text) {
        return fail(text.error());
    }
    const auto row_length = [&list](std::string_view rest) {
        if (list.row_length) {
            return list.row_length(rest);
        }
        const std::size_t end = rest.find('\n');
        return end == std::string_view::npos ? 0 : end + 1;
    };
    std::string_view rest = *text;
    while (const std::size_t length = row_length(rest)) {
        kept.rows.emplace_back(rest.substr(0, length));
        kept.whole_bytes += length;
        rest.remove_prefix(length);
    }
    return kept;
}

// Whether the list's end holds `row` as lines of their own, with its CR LF line ends or,
// in a list whose lines end in LF, with those (the append writes a row so there).
bool holds_row(std::string_view tail, std::string_view row)
{
    std::string bare_lf;
    for (std::size_t at = 0; at < row.size(); ++at) {
        if (!(row[at] == '\r' && at + 1 < row.size() && row[at + 1] == '\n')) {
            bare_lf += row[at];
        }
    }
    for (const std::string_view form : {row, std::string_view(bare_lf)}) {
        const std::boyer_moore_horspool_searcher searcher(form.begin(), form.end());
        for (auto found = std::search(tail.begin(), tail.end(), searcher); found != tail.end();
             found = std::search(found + 1, tail.end(), searcher)) {
            if (found == tail.begin() || *(found - 1) == '\n') {
                return true;
            }
        }
    }
    return false;
}

// Adds the waiting rows the list does not hold yet and then `row` (none: the waiting rows
// alone). While another program holds the list, `row` joins the waiting rows. Gives the
// log line's reason when the rows could be neither added nor kept.
Status add_to_list(const ListFile& list, std::string_view row, const LogSink& log)
{
    files::FileResult<Kept> kept = hold_kept(list, files::LockedFile::Missing::leave);
    if (!kept) {
        // Something else at that name (a folder, a link, a pipe) is left alone, and holds
        // back none of the rows that can go straight in.
        if (waiting().unreadable_told.insert(waiting_rows_file(list.file)).second) {
            write_line(log, "No se pudieron leer las " + std::string(list.what) + " pendientes de " +
                                utf8_from_path(waiting_rows_file(list.file).filename()) + ": " + kept.error().text);
        }
        kept = Kept{};
    }
    if (kept->rows.empty() && row.empty()) {
        kept->file.remove();  // nothing waits but, at most, a row cut short
        return {};
    }
    const auto choose = [&](std::string_view tail) {
        std::string chosen;
        std::set<std::string_view> seen;
        for (const std::string& waiting_row : kept->rows) {
            if (seen.insert(waiting_row).second && !holds_row(tail, waiting_row)) {
                chosen += waiting_row;
            }
        }
        return chosen + std::string(row);
    };
    // The list is read only when rows wait, which is seldom.
    const files::FileResult<> appended =
        kept->rows.empty()
            ? files::append_locked(list.file, list.header, row, list.required_start)
            : files::append_locked_choosing(list.file, list.header, choose, list.required_start, LIST_TAIL_BYTES);
    if (appended) {
        if (const auto went_in = after_waiting_rows_went_in.load(); went_in && !kept->rows.empty()) {
            went_in();
        }
        kept->file.remove();
        waiting().told.erase(list.file);
        return {};
    }
    const std::error_code error = appended.error().code;
    const std::string reason = !list.required_start.empty() && error == std::errc::bad_message
                                   ? std::string(list.not_a_list)
                                   : append_error_text(error);
    if (!files::is_held_elsewhere(error)) {
        return fail(reason);
    }
    if (!row.empty()) {
        if (!kept->file.is_open()) {
            kept = hold_kept(list, files::LockedFile::Missing::make);
            if (!kept) {
                return fail(reason + "; " + kept.error().text);
            }
        }
        if (const files::FileResult<> saved = kept->file.write_after(kept->whole_bytes, row); !saved) {
            return fail(reason + "; " + saved.error().text);
        }
    }
    tell_held(list, log);
    return {};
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
    return add_to_list(list, row, log);
}

void add_waiting_rows(const ListFile& list, const LogSink& log)
{
    const std::lock_guard lock(waiting().mutex);
    if (const Status added = add_to_list(list, {}, log); !added) {
        write_line(log, "No se pudieron añadir las " + std::string(list.what) + " pendientes a " +
                            utf8_from_path(list.file.filename()) + ": " + added.error());
    }
}

}  // namespace morvesk
