/*
 * Finds the assets folder from the place of the running program and joins a name to it. asset_path
 * supplies the program's folder, and asset_path_from chooses between the two layouts.
 */
#include "state/assets.h"

#include <system_error>

#include <QCoreApplication>

#include "engine/storage/path_text.h"

namespace morvesk::state {
namespace {

std::filesystem::path program_folder()
{
    // Qt can tell the folder only once its application object exists; before that the /proc link
    // is read.
    if (QCoreApplication::instance() != nullptr)
        return path_from_utf8(QCoreApplication::applicationDirPath().toStdString());
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::filesystem::current_path();
    return program.parent_path();
}

}  // namespace

std::filesystem::path asset_path_from(const std::filesystem::path& program_folder, std::string_view name)
{
    const std::filesystem::path beside = program_folder / "assets";
    const std::filesystem::path installed = program_folder.parent_path() / "share" / "morvesk" / "assets";
    std::error_code error;
    // The error overloads yield false instead of throwing. With neither folder present, the path
    // beside the program is returned.
    if (!std::filesystem::is_directory(beside, error) && std::filesystem::is_directory(installed, error))
        return installed / name;
    return beside / name;
}

std::filesystem::path asset_path(std::string_view name)
{
    return asset_path_from(program_folder(), name);
}

}  // namespace morvesk::state
