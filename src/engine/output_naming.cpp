/*
 * Decides where songs land on disk: a folder and a file name per version, and an unused path when
 * the wanted one is occupied. The first two only build names, while first_free_name looks at the
 * disk. It reserves nothing, so another file may still take the name before it is used.
 */
#include "engine/output_naming.h"

#include <system_error>

#include "engine/composer.h"
#include "engine/path_text.h"

namespace morvesk {
namespace {

// A name whose state cannot be read counts as free; the download then reports why.
bool is_taken(const std::filesystem::path& path)
{
    std::error_code error;
    // symlink_status does not follow links, so a dangling link also counts as taken.
    const auto status = std::filesystem::symlink_status(path, error);
    return !error && status.type() != std::filesystem::file_type::not_found;
}

}  // namespace

std::filesystem::path version_folder(const std::filesystem::path& output, std::size_t version)
{
    return output / ("Version_" + std::to_string(version));
}

std::string version_file_name(std::string_view title, std::size_t version, std::size_t versions)
{
    std::string name = clean_filename(title);
    if (versions > 1) {
        name += "_" + std::to_string(version);
    }
    return name + ".mp3";
}

std::filesystem::path first_free_name(const std::filesystem::path& wanted)
{
    if (!is_taken(wanted)) {
        return wanted;
    }
    const std::string stem = utf8_from_path(wanted.stem());
    const std::string extension = utf8_from_path(wanted.extension());
    // Each candidate starts from the original stem, so suffixes do not pile up: with Song.mp3 and
    // Song (2).mp3 present, the result is Song (3).mp3.
    for (int copy = 2;; ++copy) {
        std::filesystem::path candidate = wanted;
        candidate.replace_filename(path_from_utf8(stem + " (" + std::to_string(copy) + ")" + extension));
        if (!is_taken(candidate)) {
            return candidate;
        }
    }
}

}  // namespace morvesk
