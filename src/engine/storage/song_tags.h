#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/result.h"
#include "engine/storage/version_facts.h"
#include "engine/text/timed_lines.h"

namespace morvesk {

struct TagPicture {
    std::string bytes;
    std::string mime_type;  // "image/jpeg" or "image/png"
};

// What the program writes into a song's ID3v2.3 tag: the version's facts, which its lists
// carry too, and what the tag alone says. Texts are already clean UTF-8 and empty ones are
// left out.
struct SongTags : VersionFacts {
    std::string artist = {};
    std::string album = {};  // empty: the title
    std::size_t versions = 1;
    std::string lyrics = {};
    std::string year = {};  // "YYYY"
    std::string day_month = {};  // "DDMM"
    std::optional<std::int64_t> length_ms = {};
    std::optional<TagPicture> cover = {};
    std::vector<TimedLine> timed_lyrics = {};  // a SYLT frame in milliseconds when not empty
};

// The tag to put in front of the MPEG audio in `file` and how many bytes at its start the
// new tag replaces (the tags it already carries; the other frames of one small, plain tag
// are kept, any other served tag is dropped unread). Gives the reason instead when the
// file is not MPEG audio or TagLib cannot read it. Time and memory are bounded whatever
// the served tags hold.
struct RenderedTag {
    std::string bytes;
    std::uint64_t replaces = 0;
};
// Up to `max_bytes` of the file from `offset` on, fewer at its end; nothing when it
// cannot be read.
using ByteSource = std::function<std::optional<std::string>(std::uint64_t offset, std::size_t max_bytes)>;
Result<RenderedTag> render_song_tag(const ByteSource& file, const SongTags& tags);

// Which song and version the program's own tag at the start of `file` names; nothing for a
// file without one (or no regular file, or a link), whatever else it holds.
struct SavedIdentity {
    std::string task_id;
    std::size_t version = 0;
};
std::optional<SavedIdentity> read_saved_identity(const std::filesystem::path& file);

}  // namespace morvesk
