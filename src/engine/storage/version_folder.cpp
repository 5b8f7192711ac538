/*
 * Checks what stands at the folder's path before creating it, and refuses a link that leaves the
 * output folder or anything else that is not a directory.
 */
#include "engine/storage/version_folder.h"

#include <algorithm>
#include <system_error>

#include "engine/storage/path_text.h"
#include "engine/storage/system_error_text.h"

namespace morvesk {
namespace {

// Compares whole path components, so /out2 does not lie within /out, while /out lies within
// itself. Both paths must be canonical.
bool lies_within(const std::filesystem::path& inner, const std::filesystem::path& outer)
{
    return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

}  // namespace

Status prepare_version_folder(const std::filesystem::path& output, const std::filesystem::path& folder)
{
    const std::string name = file_name_text(folder);
    std::error_code error;
    // symlink_status looks at the link itself; status would follow it and hide it from the next
    // test.
    const auto status = std::filesystem::symlink_status(folder, error);
    if (std::filesystem::is_symlink(status)) {
        std::error_code resolved;
        const auto target = std::filesystem::canonical(folder, resolved);
        const auto base = std::filesystem::canonical(output, resolved);
        // A link that cannot be resolved leaves `target` empty, which lies within no base, so it
        // is refused even if the second call cleared `resolved`.
        if (resolved || !lies_within(target, base)) {
            return fail(name + " es un enlace que sale de la carpeta de destino");
        }
    } else if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
        return fail(name + " no es una carpeta");
    }
    std::filesystem::create_directories(folder, error);
    if (error) {
        return fail(system_error_text(error));
    }
    return {};
}

}  // namespace morvesk
