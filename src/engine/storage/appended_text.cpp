/*
 * Works out the bytes that add a row to a list from the file's size, first bytes and last bytes,
 * without touching the file, and reads a stretch of a file into a string.
 */
#include "engine/storage/file_layer.h"

namespace morvesk::files {

Result<std::string, std::error_code> appended_text(std::uint64_t size, std::string_view start, std::string_view end,
                                                   std::string_view header, std::string_view row,
                                                   std::string_view required_start)
{
    // An empty file gets the header and is not tested against required_start.
    if (size == 0) {
        return std::string(header) + std::string(row);
    }
    constexpr std::string_view BOM = "\xEF\xBB\xBF";
    if (!required_start.empty()) {
        const std::string_view text = start.starts_with(BOM) ? start.substr(BOM.size()) : start;
        if (!text.starts_with(required_start)) {
            return fail(std::make_error_code(std::errc::bad_message));
        }
    }
    // A file of LF line ends keeps them: a CR LF among them shows as an empty line or a
    // stray character in some readers.
    const std::size_t first_end = start.find('\n');
    // The first line end decides for the whole file; with none in `start`, CR LF is used.
    const bool bare_lf = first_end != std::string_view::npos && (first_end == 0 || start[first_end - 1] != '\r');
    const std::string_view line_end = bare_lf ? "\n" : "\r\n";
    // `end` needs the file's last two bytes for CR LF to be recognised. A last line left open is
    // closed first, so the row starts on its own line.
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

Result<std::string, std::error_code> read_at(const FileHandle& file, std::uint64_t offset, std::size_t max_bytes)
{
    std::string bytes(max_bytes, '\0');
    const auto got = read_at(file, offset, bytes.data(), bytes.size());
    if (!got) {
        return fail(got.error());
    }
    // A read near the end of the file may give fewer bytes than asked.
    bytes.resize(*got);
    return bytes;
}

}  // namespace morvesk::files
