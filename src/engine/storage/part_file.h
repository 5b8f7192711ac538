#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <string_view>
#include <system_error>

#include "engine/result.h"
#include "engine/storage/file_layer.h"

namespace morvesk {

// A download in the making: written as "<name>.part" and given its name only once
// complete, so that a cut-off file never carries a song's name. The part file is removed
// when the object goes away without having been published. A failure reads as a log line
// shows it.
struct PartFileNaming {
    // Endings of the files that go beside it under the same stem (".lrc", " (voz).mp3"),
    // put after the stem in place of its extension: a name counts
    // as taken while one of them, or its part file, is there, so that they always pair.
    std::vector<std::string> beside;
    bool numbered = true;  // false: the wanted name or none
};

class PartFile {
public:
    using Naming = PartFileNaming;
    // `wanted` is the song's name; open() may settle on "<stem> (2)<ext>" and so on.
    explicit PartFile(std::filesystem::path wanted) : PartFile(std::move(wanted), Naming()) {}
    PartFile(std::filesystem::path wanted, Naming naming);
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool is_open() const { return file_.is_open(); }
    // Takes the first of the wanted name, " (2)", " (3)" … for which neither the name nor
    // its part file exists (nor those of the files beside it), and creates that part file
    // as a new file, never through a link. Another run in the same folder thus never
    // shares a part file or a name. Part files and temporary files left in the folder by a
    // program that was killed are removed on the way.
    Status open();
    Status write(std::string_view chunk);
    // Makes the content to publish `head` followed by the part file's bytes after its
    // first `replaced` bytes. Written aside, so that a failure (a full disk) leaves the
    // part file as it was; the part file stays open, and so keeps its name, until publish().
    Status replace_head(std::string_view head, std::uint64_t replaced);
    // Up to `max_bytes` of what was written, from `offset` on; nothing when it cannot be read.
    // Read through the file held open, never by its name: on some file systems (a FUSE
    // mount with cached attributes, some network shares) a file opened again by name
    // after it got it reads as empty.
    std::optional<std::string> read(std::uint64_t offset, std::size_t max_bytes) const;
    // How many bytes write() put in it.
    std::uint64_t size() const { return written_; }
    // Gives the file its name, never replacing a file there, and then closes it: while the
    // part file is open no other run takes it for one left behind.
    Status publish();
    // The name taken by open(); the wanted name before.
    const std::filesystem::path& destination() const { return destination_; }

private:
    bool beside_taken(const std::filesystem::path& name) const;

    Naming naming_;
    std::filesystem::path destination_;
    std::filesystem::path part_;
    std::filesystem::path replaced_;  // the content with its new head, once written
    files::FileHandle file_;
    std::uint64_t written_ = 0;
};

// Removes every part file this process has open, for the ways out that end the process
// at once (a second interrupt, closing the window mid-download). Any thread may call it.
void remove_open_part_files() noexcept;

}  // namespace morvesk
