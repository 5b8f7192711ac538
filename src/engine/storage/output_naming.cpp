#include "engine/storage/output_naming.h"

#include "engine/text/clean_filename.h"
#include "engine/storage/path_text.h"

namespace morvesk {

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
