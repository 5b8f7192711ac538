/*
 * Vets what already stands under the folder's name, then creates the folder, turning each refusal
 * or failure into a Spanish reason.
 */
#include "engine/storage/version_folder.h"

#include <algorithm>

#include "engine/storage/file_layer.h"
#include "engine/storage/path_text.h"
#include "engine/storage/system_error_text.h"

namespace morvesk {
namespace {

bool lies_within(const std::filesystem::path& inner, const std::filesystem::path& outer)
{
    // Compares whole path components, so /a/bc does not lie within /a/b, while /a/b lies within
    // itself.
    return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

}  // namespace

Status prepare_version_folder(const std::filesystem::path& output, const std::filesystem::path& folder)
{
    const std::string name = file_name_text(folder);
    const std::filesystem::file_type type = files::name_type(folder);
    if (type == std::filesystem::file_type::symlink) {
        const auto target = files::real_path(folder);
        const auto base = files::real_path(output);
        // Both sides are resolved, since the output path may itself run through links; no result
        // for either counts as leaving.
        if (!target || !base || !lies_within(*target, *base)) {
            return fail(name + " es un enlace que sale de la carpeta de destino");
        }
    } else if (type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none &&
               type != std::filesystem::file_type::directory) {
        return fail(name + " no es una carpeta");
    }
    // The types not_found and none get here too, so any trouble behind them surfaces as this
    // call's error.
    if (const files::FileResult<> made = files::create_folders(folder); !made) {
        return fail(system_error_text(made.error().code));
    }
    return {};
}

}  // namespace morvesk
