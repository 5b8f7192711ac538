/*
 * Runs one byte through the same create, write and close calls a part file uses, and reports the
 * first failure as text.
 */
#include "engine/storage/output_probe.h"

#include <random>
#include <sstream>
#include <system_error>

#include "engine/storage/file_layer.h"
#include "engine/storage/system_error_text.h"

namespace morvesk {

Status probe_output_folder(const std::filesystem::path& folder)
{
    std::random_device device;
    std::ostringstream name;
    // Random, since create_new_file refuses a name already there.
    name << ".morvesk-prueba-" << std::hex << device() << device() << ".part";
    const std::filesystem::path probe = folder / name.str();

    auto made = files::create_new_file(probe);
    if (!made) {
        return fail(system_error_text(made.error().code));
    }
    const files::FileResult<> written = files::write_all(*made, "x");
    // Neither result is judged until the probe is removed, so a failed write does not return early
    // and leave it behind.
    const files::FileResult<> closed = made->close();
    files::remove_file(probe);
    if (!written || !closed) {
        return fail(system_error_text(!written ? written.error().code : closed.error().code));
    }
    return {};
}

}  // namespace morvesk
