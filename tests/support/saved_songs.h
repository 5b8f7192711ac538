#pragma once

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/path_text.h"
#include "support/files.h"

namespace morvesk::test {

// The audio after the ID3v2 tag at the start of a saved file's bytes.
inline std::string after_tag(const std::string& bytes)
{
    if (!bytes.starts_with("ID3") || bytes.size() < 10) {
        return bytes;
    }
    std::size_t size = 10;
    for (int i = 6; i < 10; ++i) {
        size += static_cast<std::size_t>(static_cast<unsigned char>(bytes[i]) & 0x7F) << (7 * (9 - i));
    }
    return bytes.substr(std::min(size, bytes.size()));
}

inline std::string generic_text(const std::filesystem::path& path)
{
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// The catalogue's rows after its header, each as its cells (RFC 4180, ";" between).
inline std::vector<std::vector<std::string>> catalogue_rows(const std::filesystem::path& folder)
{
    std::vector<std::vector<std::string>> rows;
    const std::filesystem::path file = folder / "catalogo.csv";
    if (!std::filesystem::exists(file)) {
        return rows;
    }
    const std::string text = read_file(file);
    std::vector<std::string> row(1);
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                row.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                row.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            row.emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            rows.push_back(row);
            row.assign(1, {});
            ++i;
        } else {
            row.back() += c;
        }
    }
    if (!rows.empty()) {
        rows.erase(rows.begin());  // the header
    }
    return rows;
}

// The "archivo" cells of the catalogue, with "/" between folders.
inline std::multiset<std::string> catalogued_files(const std::filesystem::path& folder)
{
    std::multiset<std::string> files;
    for (const auto& row : catalogue_rows(folder)) {
        files.insert(generic_text(path_from_utf8(row.at(3))));
    }
    return files;
}

// The files the program writes beside the songs: the catalogue, the playlist and the
// timed lyrics.
inline bool is_beside_songs(const std::filesystem::path& file)
{
    return file.filename() == "catalogo.csv" || file.filename() == "canciones.m3u8" || file.extension() == ".lrc";
}

// Every file saved under the folder (what the program writes beside them aside), relative,
// with "/".
inline std::multiset<std::string> saved_files(const std::filesystem::path& folder)
{
    std::multiset<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && !is_beside_songs(entry.path())) {
            files.insert(generic_text(entry.path().lexically_relative(folder)));
        }
    }
    return files;
}

// The paths the folder's playlist lists, as written.
inline std::multiset<std::string> playlist_files(const std::filesystem::path& folder)
{
    std::multiset<std::string> files;
    const std::filesystem::path file = folder / "canciones.m3u8";
    if (!std::filesystem::exists(file)) {
        return files;
    }
    const std::string text = read_file(file);
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(at, end - at);
        if (!line.empty() && !line.starts_with("#")) {
            files.insert(line);
        }
        at = end + 2;
    }
    return files;
}

// The .lrc files under the folder without a song of the same name beside them.
inline std::vector<std::filesystem::path> lrc_files_without_song(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> orphans;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        std::filesystem::path song = entry.path();
        if (entry.is_regular_file() && song.extension() == ".lrc" &&
            !std::filesystem::is_regular_file(song.replace_extension(".mp3"))) {
            orphans.push_back(entry.path());
        }
    }
    return orphans;
}

}  // namespace morvesk::test
