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
// Another program holds the list's lock while it adds to it, which may wait for about two
// seconds on Windows.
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

// The whole rows waiting, read and changed only under the list's lock, so that no program
// adds to them or empties them meanwhile. A row cut short at the end (its writer was killed
// while writing it, before it could say the row was kept) is none.
struct Kept {
    std::vector<std::string> rows;
    std::uint64_t whole_bytes = 0;
    std::uint64_t size = 0;
};

files::FileResult<Kept> read_kept(const ListFile& list)
{
    const files::FileResult<files::FileRead> read =
        files::read_regular(waiting_rows_file(list.file), 0, WAITING_MAX_BYTES);
    if (!read) {
        return fail(read.error());
    }
    const auto row_length = [&list](std::string_view rest) {
        if (list.row_length) {
            return list.row_length(rest);
        }
        const std::size_t end = rest.find('\n');
        return end == std::string_view::npos ? 0 : end + 1;
    };
    Kept kept;
    kept.size = read->text.size();
    std::string_view rest = read->text;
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
    const std::filesystem::path kept_file = waiting_rows_file(list.file);
    // Nearly always nothing waits: the row goes straight in, and the list is not read.
    const bool none_waiting = files::name_type(kept_file) == std::filesystem::file_type::not_found;
    if (none_waiting && row.empty()) {
        return {};
    }
    Kept kept;
    bool readable = true;
    const auto choose = [&](std::string_view tail) {
        if (files::FileResult<Kept> read = read_kept(list)) {
            kept = std::move(*read);
        } else {
            // Something else at that name (a folder, a link, a pipe) is left alone, and
            // holds back none of the rows that can go straight in.
            readable = false;
            if (waiting().unreadable_told.insert(kept_file).second) {
                write_line(log, "No se pudieron leer las " + std::string(list.what) + " pendientes de " +
                                    utf8_from_path(kept_file.filename()) + ": " + read.error().text);
            }
        }
        std::string chosen;
        std::set<std::string_view> seen;
        for (const std::string& waiting_row : kept.rows) {
            if (seen.insert(waiting_row).second && !holds_row(tail, waiting_row)) {
                chosen += waiting_row;
            }
        }
        return chosen + std::string(row);
    };
    const auto then = [&] {
        if (!readable) {
            return;
        }
        if (const auto went_in = after_waiting_rows_went_in.load(); went_in && !kept.rows.empty()) {
            went_in();
        }
        files::remove_file(kept_file);
    };
    const files::FileResult<> appended =
        none_waiting ? files::append_locked(list.file, list.header, row, list.required_start)
                     : files::append_locked_choosing(list.file, list.header, choose, then, list.required_start,
                                                     LIST_TAIL_BYTES);
    if (appended) {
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
        const auto save = [&] {
            const files::FileResult<Kept> read = read_kept(list);
            if (!read) {
                return files::FileResult<>(fail(read.error()));
            }
            if (read->whole_bytes == read->size) {
                return files::append_durably(kept_file, row);
            }
            std::string whole;
            for (const std::string& waiting_row : read->rows) {
                whole += waiting_row;
            }
            return files::replace_durably(kept_file, whole + std::string(row));
        };
        files::FileResult<> saved = files::while_list_locked(list.file, WAITING_LOCK_WAIT, save);
        if (!saved && files::is_held_elsewhere(saved.error().code)) {
            // Held even from reading: then no program can be adding the waiting rows to it.
            saved = save();
        }
        if (!saved) {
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

Status append_to_list(const ListFile& list, std::string_view row, const std::filesystem::path& listed,
                      const LogSink& log)
{
    const std::lock_guard lock(waiting().mutex);
    Status appended = add_to_list(list, row, log);
    if (!appended) {
        write_line(log, "No se pudo anotar " + file_name_text(listed) + " en " + utf8_from_path(list.file.filename()) +
                            ": " + appended.error());
    }
    return appended;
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
