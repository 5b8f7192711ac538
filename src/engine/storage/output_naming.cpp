#include "engine/storage/output_naming.h"

#include "engine/text/clean_filename.h"
#include "engine/storage/path_text.h"

namespace morvesk {

std::filesystem::path version_folder(const std::filesystem::path& output, std::size_t version)
{
    return output / ("Version_" + std::to_string(version));
}

namespace {

// A name holds 255 bytes on the usual file systems (255 UTF-16 units on Windows, never
// more than its UTF-8 bytes); room is kept for a copy number, the longest words a file
// beside the song adds to its stem and the part file's ending.
constexpr std::size_t NAME_MAX_BYTES = 255;
constexpr std::size_t ROOM_FOR_COPY_AND_PART = std::string_view(" (1000)").size() +
                                               std::string_view(" (instrumental)").size() +
                                               std::string_view(".part.new").size();

// Cut at a character boundary, without the space or dot a cut may leave at the end.
void shorten(std::string& stem, std::size_t max_bytes)
{
    if (stem.size() <= max_bytes) {
        return;
    }
    std::size_t cut = max_bytes;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    while (cut > 1 && (stem[cut - 1] == ' ' || stem[cut - 1] == '.')) {
        --cut;
    }
    stem.resize(cut);
}

}  // namespace

std::string version_file_name(std::string_view title, std::size_t version, std::size_t versions)
{
    std::string stem = clean_filename(title);
    const std::string ending = (versions > 1 ? "_" + std::to_string(version) : std::string()) + ".mp3";
    shorten(stem, NAME_MAX_BYTES - ROOM_FOR_COPY_AND_PART - ending.size());
    return stem + ending;
}

std::filesystem::path numbered_name(const std::filesystem::path& wanted, int copy)
{
    if (copy <= 1) {
        return wanted;
    }
    std::filesystem::path name = wanted;
    name.replace_filename(path_from_utf8(utf8_from_path(wanted.stem()) + " (" + std::to_string(copy) + ")" +
                                         utf8_from_path(wanted.extension())));
    return name;
}

}  // namespace morvesk
