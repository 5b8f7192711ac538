/*
 * Turns a published file's facts into one line of a semicolon-separated catalogue, appends it and
 * looks files up in it. Each value passes through cell, which escapes it, and catalogue_list
 * describes the file to the shared list functions that do the reading and writing. Lookup works on
 * text, so it must build the file cell exactly as catalogue_line does.
 */
#include "engine/storage/catalogue.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "engine/storage/list_file.h"
#include "engine/storage/path_text.h"
#include "engine/storage/system_error_text.h"
#include "engine/text/local_time.h"

namespace morvesk {
namespace {

// UTF-8 with BOM, so that a spreadsheet set to Spanish reads the accents.
constexpr std::string_view HEADER =
    "\xEF\xBB\xBF"
    "fecha;título;versión;archivo;duración;estilo;prompt;modelo;tarea;clip\r\n";
constexpr std::string_view ROWS = "filas";

// The apostrophe goes in before the quoting test, so it ends up inside the quotes: =a;b becomes
// "'=a;b". Quotes within a quoted cell are doubled.
std::string cell(std::string_view text)
{
    std::string value;
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
        value = "'";  // text from the service never becomes a formula
    }
    value += text;
    if (value.find_first_of(";\"\r\n") == std::string::npos) {
        return value;
    }
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// Decimal comma, as in 185.5 giving 185,50. Cells are parted by ";", so the comma needs no
// quoting.
std::string seconds_text(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    std::string value(text);
    for (char& c : value) {
        if (c == '.') {
            c = ',';
        }
    }
    return value;
}

// A row ends at a line end outside quotes: a quoted cell may hold line ends of its own.
std::size_t row_length(std::string_view text)
{
    // A doubled quote inside a cell flips this twice and leaves it unchanged. Without a line end
    // outside quotes the result is 0: no complete row.
    bool quoted = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '"') {
            quoted = !quoted;
        } else if (text[at] == '\n' && !quoted) {
            return at + 1;
        }
    }
    return 0;
}

ListFile catalogue_list(const std::filesystem::path& output)
{
    return {output / CATALOGUE_NAME, HEADER, {}, {}, ROWS, row_length};
}

}  // namespace

std::string catalogue_line(const CatalogueRow& row)
{
    const std::string duration =
        row.duration && std::isfinite(*row.duration) ? seconds_text(*row.duration) : std::string();
    // The order must match the columns of HEADER.
    const std::string cells[] = {row.saved_at, row.title, std::to_string(row.version),
                                 utf8_from_path(row.file.lexically_normal().make_preferred()),
                                 duration, row.style, row.prompt, row.model, row.task_id, row.clip_id};
    std::string line;
    for (const std::string& text : cells) {
        // The address test keeps the separator when the first cell is empty, as `line` is then
        // still empty at the second one.
        if (!line.empty() || &text != &cells[0]) {
            line += ';';
        }
        line += cell(text);
    }
    return line + "\r\n";
}

Status append_to_catalogue(const std::filesystem::path& output, const CatalogueRow& row, const LogSink& log)
{
    return append_to_list(catalogue_list(output), catalogue_line(row), row.file, log);
}

void add_waiting_catalogue_rows(const std::filesystem::path& output, const LogSink& log)
{
    add_waiting_rows(catalogue_list(output), log);
}

bool catalogue_lists(const std::filesystem::path& output, const std::filesystem::path& file)
{
    // The separators on both sides make it match a whole cell: "song.mp3" is not found in "my
    // song.mp3". The file is neither the first nor the last column, so both are present.
    const std::string wanted = ";" + cell(utf8_from_path(file.lexically_normal().make_preferred())) + ";";
    return list_holds(output / CATALOGUE_NAME,
                      [&](std::string_view text) { return text.find(wanted) != std::string_view::npos; });
}

std::string catalogue_time_now()
{
    const std::tm local = local_time(std::time(nullptr));
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace morvesk
