#include "engine/storage/playlist.h"

#include <cmath>

#include "engine/storage/file_layer.h"
#include "engine/storage/system_error_text.h"

namespace morvesk {
namespace {

std::string generic_utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

std::string playlist_entry(const PlaylistEntry& entry)
{
    // -1 is the format's own "length unknown".
    const long long seconds = entry.duration && std::isfinite(*entry.duration) && *entry.duration >= 0 &&
                                      *entry.duration < 1e9
                                  ? std::llround(*entry.duration)
                                  : -1;
    std::string title = entry.title;
    std::erase_if(title, [](char c) { return c == '\r' || c == '\n'; });
    return "#EXTINF:" + std::to_string(seconds) + "," + title + " \xE2\x80\x93 versi\xC3\xB3n " +
           std::to_string(entry.version) + "\r\n" + generic_utf8(entry.file.lexically_normal()) + "\r\n";
}

bool playlist_lists(const std::filesystem::path& output, const std::filesystem::path& file)
{
    constexpr std::uint64_t READ_MAX_BYTES = 256ull << 20;
    const auto read = files::read_regular(output / PLAYLIST_NAME, 0, READ_MAX_BYTES);
    if (!read) {
        return false;
    }
    const std::string& text = read->text;
    const std::string line = generic_utf8(file.lexically_normal());
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        const std::size_t end = at + line.size();
        const bool starts_line = at == 0 || text[at - 1] == '\n';
        const bool ends_line = end == text.size() || text[end] == '\r' || text[end] == '\n';
        if (starts_line && ends_line) {
            return true;
        }
    }
    return false;
}

Status append_to_playlist(const std::filesystem::path& output, const PlaylistEntry& entry)
{
    const files::IoStatus appended =
        files::append_locked(output / PLAYLIST_NAME, "#EXTM3U\r\n", playlist_entry(entry), "#EXTM3U");
    if (!appended && appended.error() == std::errc::bad_message) {
        return fail("no empieza por #EXTM3U: no es una lista de reproducción");
    }
    return appended ? Status() : fail(append_error_text(appended.error()));
}

}  // namespace morvesk
