#include "engine/storage/output_probe.h"

#include <random>
#include <sstream>
#include <system_error>

#include "engine/storage/native_file.h"
#include "engine/storage/system_error_text.h"

namespace morvesk {

std::optional<std::string> probe_output_folder(const std::filesystem::path& folder)
{
    std::random_device device;
    std::ostringstream name;
    name << ".morvesk-prueba-" << std::hex << device() << device() << ".part";
    const std::filesystem::path probe = folder / name.str();

    std::error_code error;
    const int descriptor = native::create_new_file(probe, error);
    if (descriptor < 0) {
        return system_error_text(error);
    }
    error = native::write_all(descriptor, "x");
    const std::error_code closed = native::close_file(descriptor);
    native::remove_file(probe);
    if (error || closed) {
        return system_error_text(error ? error : closed);
    }
    return std::nullopt;
}

}  // namespace morvesk
