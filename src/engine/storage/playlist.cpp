/*
 * Formats a song as a two-line playlist entry and checks whether the playlist already names a
 * file. Appending and adding waiting entries both go through the list_file functions with the one
 * description built by playlist_list(). The lookup compares text, so playlist_lists() and
 * playlist_entry() must keep writing paths in the same form.
 */
#include "engine/storage/playlist.h"

#include <cmath>

#include "engine/storage/list_file.h"
#include "engine/storage/path_text.h"

namespace morvesk {
namespace {

constexpr std::string_view HEADER = "#EXTM3U\r\n";
constexpr std::string_view ENTRIES = "entradas";
constexpr std::string_view NOT_A_PLAYLIST = "no empieza por #EXTM3U: no es una lista de reproducción";

std::string generic_utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// An entry is two lines: its #EXTINF line and its file's.
std::size_t entry_length(std::string_view text)
{
    // Gives 0 until both line ends are there: "#EXTINF:1,a\r\nb\r\n" gives 16, but without its
    // last '\n' it gives 0.
    const std::size_t first = text.find('\n');
    const std::size_t second = first == std::string_view::npos ? first : text.find('\n', first + 1);
    return second == std::string_view::npos ? 0 : second + 1;
}

ListFile playlist_list(const std::filesystem::path& output)
{
    return {output / PLAYLIST_NAME, HEADER, "#EXTM3U", NOT_A_PLAYLIST, ENTRIES, entry_length};
}

}  // namespace

// Seconds are rounded, so 61.5 gives 62; a missing, negative, non-finite or huge duration gives
// -1, which also keeps llround() within range.
std::string playlist_entry(const ListedFile& entry)
{
    // -1 is the format's own "length unknown".
    const long long seconds = entry.duration && std::isfinite(*entry.duration) && *entry.duration >= 0 &&
                                      *entry.duration < 1e9
                                  ? std::llround(*entry.duration)
                                  : -1;
    std::string title = entry.title;
    // A line break in the title would split the entry into more than the two lines entry_length()
    // counts.
    std::erase_if(title, [](char c) { return c == '\r' || c == '\n'; });
    return "#EXTINF:" + std::to_string(seconds) + "," + title + " \xE2\x80\x93 versi\xC3\xB3n " +
           std::to_string(entry.version) + "\r\n" + generic_utf8(entry.file.lexically_normal()) + "\r\n";
}

bool playlist_lists(const std::filesystem::path& output, const std::filesystem::path& file)
{
    const std::string line = generic_utf8(file.lexically_normal());
    return list_holds(output / PLAYLIST_NAME, [&](std::string_view text) {
        // Only a whole line counts: "a.mp3" inside "b/a.mp3" is passed over, and the search goes
        // on one byte later.
        for (std::size_t at = text.find(line); at != std::string_view::npos; at = text.find(line, at + 1)) {
            const std::size_t end = at + line.size();
            const bool starts_line = at == 0 || text[at - 1] == '\n';
            const bool ends_line = end == text.size() || text[end] == '\r' || text[end] == '\n';
            if (starts_line && ends_line) {
                return true;
            }
        }
        return false;
    });
}

Status append_to_playlist(const std::filesystem::path& output, const ListedFile& entry, const LogSink& log)
{
    return append_to_list(playlist_list(output), playlist_entry(entry), entry.file, log);
}

void add_waiting_playlist_entries(const std::filesystem::path& output, const LogSink& log)
{
    add_waiting_rows(playlist_list(output), log);
}

}  // namespace morvesk
