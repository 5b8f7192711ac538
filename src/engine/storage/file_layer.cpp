// The file layer's rules, written once above each platform's primitives (file_layer_leaf.h):
// what is refused, what is waited for, the order of writing, syncing and naming.
#include <algorithm>
#include <random>
#include <system_error>
#include <thread>

#include "engine/storage/file_layer.h"
#include "engine/storage/file_layer_leaf.h"
#include "engine/storage/path_text.h"

namespace morvesk::files {
namespace {

// How many bytes at the start of a list the append looks at.
constexpr std::size_t APPEND_START_BYTES = 512;

// The failure with the name of the file it concerns after the system's words.
Failure naming(Failure failure, const std::filesystem::path& file)
{
    failure.text += ": " + utf8_from_path(file);
    return failure;
}

// What the append writes at the end of a file of `size` bytes that begins with `start` (its
// first APPEND_START_BYTES at most) and ends with `end` (its last two bytes at most);
// bad_message when it is not to be written at all.
FileResult<std::string> appended_text(std::uint64_t size, std::string_view start, std::string_view end,
                                      std::string_view header, std::string_view row, std::string_view required_start)
{
    if (size == 0) {
        return std::string(header) + std::string(row);
    }
    constexpr std::string_view BOM = "\xEF\xBB\xBF";
    if (!required_start.empty()) {
        const std::string_view text = start.starts_with(BOM) ? start.substr(BOM.size()) : start;
        if (!text.starts_with(required_start)) {
            return fail(leaf::refused(std::errc::bad_message, "no empieza como debe"));
        }
    }
    // A file of LF line ends keeps them: a CR LF among them shows as an empty line or a
    // stray character in some readers.
    const std::size_t first_end = start.find('\n');
    const bool bare_lf = first_end != std::string_view::npos && (first_end == 0 || start[first_end - 1] != '\r');
    const std::string_view line_end = bare_lf ? "\n" : "\r\n";
    std::string text = end.ends_with(line_end) ? std::string() : std::string(line_end);
    if (!bare_lf) {
        return text + std::string(row);
    }
    for (std::size_t at = 0; at < row.size(); ++at) {
        if (!(row[at] == '\r' && at + 1 < row.size() && row[at + 1] == '\n')) {
            text += row[at];
        }
    }
    return text;
}

using Chooser = std::function<std::string(std::string_view tail)>;

// The caller holds the file's lock. `choose`, when given, makes the row from the file's
// last `tail_bytes`.
FileResult<> add_at_end(const FileHandle& file, std::string_view header, std::string_view row,
                        std::string_view required_start, const Chooser* choose, std::uint64_t tail_bytes)
{
    // The size is read under the lock: only one process finds the file empty.
    const FileResult<std::uint64_t> size = leaf::size(file);
    if (!size) {
        return fail(size.error());
    }
    std::string chosen;
    if (choose) {
        const std::uint64_t from = *size > tail_bytes ? *size - tail_bytes : 0;
        const FileResult<std::string> tail = read_at(file, from, static_cast<std::size_t>(*size - from));
        if (!tail) {
            return fail(tail.error());
        }
        chosen = (*choose)(*tail);
        if (chosen.empty()) {
            return {};
        }
        row = chosen;
    }
    char start[APPEND_START_BYTES] = {};
    char last[2] = {};
    const FileResult<std::size_t> start_read =
        read_at(file, 0, start, static_cast<std::size_t>(std::min<std::uint64_t>(*size, sizeof start)));
    const FileResult<std::size_t> last_read = *size >= 2 ? read_at(file, *size - 2, last, 2) : FileResult<std::size_t>(0);
    const FileResult<std::string> text =
        appended_text(*size, std::string_view(start, start_read ? *start_read : 0),
                      std::string_view(last, last_read ? *last_read : 0), header, row, required_start);
    if (!text) {
        return fail(text.error());
    }
    if (FileResult<> moved = leaf::move_to(file, *size); !moved) {
        return moved;
    }
    if (FileResult<> written = write_all(file, *text); !written) {
        // Taken back: the file ends where the row began. Cut short where it stopped
        // otherwise, the next row still starts on a line of its own.
        (void)leaf::cut(file, *size);
        return written;
    }
    return {};
}

}  // namespace

Failure leaf::refused(std::errc code, std::string reason)
{
    return {std::make_error_code(code), std::move(reason)};
}

Failure leaf::link_refused()
{
    return refused(std::errc::too_many_symbolic_link_levels, "es un enlace, no un archivo");
}

Failure leaf::not_regular()
{
    return refused(std::errc::invalid_argument, "no es un archivo normal");
}

namespace {

// Polled rather than waited on: a blocking lock could not be given up on when the user
// stops or the time is over.
FileResult<> wait_for_lock(const FileHandle& opened, const std::filesystem::path& file,
                           std::chrono::steady_clock::time_point deadline, const std::function<bool()>& cancelled)
{
    for (;;) {
        const FileResult<leaf::LockTry> tried = leaf::lock(opened, leaf::Wait::no);
        if (!tried) {
            return fail(naming(tried.error(), file));
        }
        if (*tried == leaf::LockTry::taken) {
            return {};
        }
        if (cancelled && cancelled()) {
            return fail(naming(leaf::refused(std::errc::operation_canceled, "espera interrumpida"), file));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return fail(
                naming(leaf::refused(std::errc::device_or_resource_busy, "otro programa lo tiene bloqueado"), file));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

FileResult<FileLock> FileLock::acquire(const std::filesystem::path& file, std::chrono::milliseconds wait,
                                       const std::function<bool()>& cancelled)
{
    FileResult<FileHandle> opened = leaf::open_regular(file, leaf::Use::lock);
    if (!opened) {
        return fail(naming(opened.error(), file));
    }
    if (FileResult<> locked = wait_for_lock(*opened, file, std::chrono::steady_clock::now() + wait, cancelled);
        !locked) {
        return fail(locked.error());
    }
    return FileLock(std::move(*opened));
}

void FileLock::release()
{
    if (handle_.is_open()) {
        // Closing the handle drops it too, but on Windows only when the system gets round to it.
        leaf::unlock(handle_);
        (void)handle_.close();
    }
}

bool is_held(const std::filesystem::path& file)
{
    const FileResult<FileHandle> opened = leaf::open_regular(file, leaf::Use::probe);
    if (!opened) {
        return !opened.error().missing();
    }
    const FileResult<leaf::LockTry> tried = leaf::lock(*opened, leaf::Wait::no);
    if (tried && *tried == leaf::LockTry::taken) {
        leaf::unlock(*opened);
        return false;
    }
    return tried.ok();
}

FileResult<FileRead> read_regular(const std::filesystem::path& file, std::uint64_t offset, std::uint64_t max_bytes,
                                  Links links)
{
    const FileResult<FileHandle> opened = leaf::open_regular(file, leaf::Use::read, links);
    if (!opened) {
        if (opened.error().missing()) {
            return FileRead{};
        }
        return fail(naming(opened.error(), file));
    }
    const FileResult<std::uint64_t> size = leaf::size(*opened);
    if (!size) {
        return fail(naming(size.error(), file));
    }
    FileRead read;
    read.size = *size;
    if (offset >= read.size) {
        return read;
    }
    read.text.resize(static_cast<std::size_t>(std::min(read.size - offset, max_bytes)));
    // Fewer bytes when it was shortened meanwhile.
    const FileResult<std::size_t> got = read_at(*opened, offset, read.text.data(), read.text.size());
    if (!got) {
        return fail(naming(got.error(), file));
    }
    read.text.resize(*got);
    return read;
}

FileResult<std::string> read_at(const FileHandle& file, std::uint64_t offset, std::size_t max_bytes)
{
    std::string bytes(max_bytes, '\0');
    const FileResult<std::size_t> got = read_at(file, offset, bytes.data(), bytes.size());
    if (!got) {
        return fail(got.error());
    }
    bytes.resize(*got);
    return bytes;
}

FileResult<> append_durably(const std::filesystem::path& file, std::string_view text)
{
    const bool existed = name_type(file) != std::filesystem::file_type::not_found;
    const FileResult<FileHandle> opened = leaf::open_regular(file, leaf::Use::add);
    if (!opened) {
        return fail(naming(opened.error(), file));
    }
    FileResult<> written = write_all(*opened, text);
    if (written) {
        written = leaf::sync(*opened);
    }
    if (!written) {
        return fail(naming(written.error(), file));
    }
    if (!existed) {
        leaf::sync_folder(file);
    }
    return {};
}

FileResult<> empty_durably(const std::filesystem::path& file)
{
    // Opened as a regular file before it is cut: cutting a link would empty another file.
    const FileResult<FileHandle> opened = leaf::open_regular(file, leaf::Use::empty);
    if (!opened) {
        return opened.error().missing() ? FileResult<>() : FileResult<>(fail(naming(opened.error(), file)));
    }
    FileResult<> emptied = leaf::cut(*opened, 0);
    if (emptied) {
        emptied = leaf::sync(*opened);
    }
    if (!emptied) {
        return fail(naming(emptied.error(), file));
    }
    return {};
}

FileResult<> replace_durably(const std::filesystem::path& file, std::string_view text)
{
    // A name of its own, made new: two programs replacing the file at once never write
    // into one temporary file.
    std::random_device random;
    std::filesystem::path beside;
    FileHandle made;
    constexpr int MAX_TRIES = 100;
    for (int attempt = 1; !made.is_open(); ++attempt) {
        beside = file;
        beside += ".tmp-" + std::to_string(random());
        FileResult<FileHandle> created = leaf::create_private(beside);
        if (created) {
            made = std::move(*created);
        } else if (created.error().code != std::errc::file_exists || attempt == MAX_TRIES) {
            return fail(naming(created.error(), file.parent_path()));
        }
    }
    // Forced to the disk before the name moves: a crash after the move could otherwise
    // leave an empty file in its place.
    FileResult<> written = write_all(made, text);
    if (written) {
        written = leaf::sync(made);
    }
    if (written) {
        written = made.close();
    }
    if (written) {
        written = leaf::replace(beside, file);
    }
    if (!written) {
        (void)made.close();
        remove_file(beside);
        return fail(naming(written.error(), file));
    }
    leaf::sync_folder(file);
    return {};
}

namespace {

FileResult<> append_under_lock(const std::filesystem::path& path, std::string_view header, std::string_view row,
                               std::string_view required_start, const Chooser* choose,
                               const std::function<void()>* then, std::uint64_t tail_bytes)
{
    if (const auto held = held_by_another_program.load(); held && held(path)) {
        return fail(naming(leaf::held_by_another(), path));
    }
    FileResult<FileHandle> opened = leaf::open_regular(path, leaf::Use::list);
    if (!opened) {
        Failure failure = naming(opened.error(), path);
        if (failure.code == std::errc::is_a_directory) {
            failure.code = std::make_error_code(std::errc::invalid_argument);  // no regular file, as elsewhere
        }
        return fail(std::move(failure));
    }
    FileHandle& file = *opened;
    FileResult<> added;
    if (const FileResult<std::uint64_t> names = leaf::names(file); !names) {
        added = fail(names.error());
    } else if (*names > 1) {
        added = fail(leaf::refused(std::errc::too_many_links, "el archivo tiene otros nombres"));
    } else if (const FileResult<leaf::LockTry> locked = leaf::lock(file, leaf::Wait::until_taken); !locked) {
        added = fail(locked.error());
    } else {
        added = add_at_end(file, header, row, required_start, choose, tail_bytes);
        if (added && then && *then) {
            (*then)();
        }
        leaf::unlock(file);
    }
    const FileResult<> closed = file.close();
    if (!added) {
        return fail(naming(added.error(), path));
    }
    if (!closed) {
        return fail(naming(closed.error(), path));
    }
    return {};
}

}  // namespace

FileResult<> append_locked(const std::filesystem::path& path, std::string_view header, std::string_view row,
                           std::string_view required_start)
{
    return append_under_lock(path, header, row, required_start, nullptr, nullptr, 0);
}

FileResult<> append_locked_choosing(const std::filesystem::path& path, std::string_view header,
                                    const std::function<std::string(std::string_view tail)>& choose,
                                    const std::function<void()>& then, std::string_view required_start,
                                    std::uint64_t tail_bytes)
{
    return append_under_lock(path, header, {}, required_start, &choose, &then, tail_bytes);
}

FileResult<> while_list_locked(const std::filesystem::path& path, std::chrono::milliseconds wait,
                               const std::function<FileResult<>()>& work)
{
    const FileResult<FileHandle> opened = leaf::open_regular(path, leaf::Use::read);
    if (!opened) {
        return fail(naming(opened.error(), path));
    }
    if (FileResult<> locked = wait_for_lock(*opened, path, std::chrono::steady_clock::now() + wait, {}); !locked) {
        return locked;
    }
    FileResult<> done = work();
    leaf::unlock(*opened);
    return done;
}

FileResult<> create_folders(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return fail(naming(Failure{error, system_message(error)}, folder));
    }
    return {};
}

std::vector<std::filesystem::path> folder_entries(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator item(folder, error), end; !error && item != end; item.increment(error)) {
        entries.push_back(item->path());
    }
    return entries;
}

FileResult<std::filesystem::path> real_path(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path real = std::filesystem::canonical(path, error);
    if (error) {
        return fail(naming(Failure{error, system_message(error)}, path));
    }
    return real;
}

std::filesystem::file_type name_type(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type();
}

}  // namespace morvesk::files
