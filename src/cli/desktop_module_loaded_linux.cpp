// Loads the module beside the program (the build's folder) or where the package puts it.
#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <mutex>
#include <string>
#include <system_error>

#include "cli/desktop_module.h"

namespace morvesk::cli {
namespace {

constexpr const char* MODULE_NAME = "morvesk-cli-desktop.so";

std::filesystem::path program_folder()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

Result<const DesktopModule*> load()
{
    const std::filesystem::path folder = program_folder();
    if (folder.empty()) return fail(std::string("No se encontró la carpeta del programa."));
    const std::array<std::filesystem::path, 2> places = {folder / MODULE_NAME,
                                                         folder / MORVESK_DESKTOP_MODULE_FROM_PROGRAM / MODULE_NAME};
    std::string reasons;
    for (const std::filesystem::path& place : places) {
        if (::access(place.c_str(), F_OK) != 0) continue;
        // Never unloaded: what it made (the sleep block, Qt's threads) lives to the end.
        void* handle = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            reasons = ::dlerror();
            continue;
        }
        using Entry = const DesktopModule* (*)();
        const auto entry = reinterpret_cast<Entry>(::dlsym(handle, "morvesk_desktop_module"));
        if (entry != nullptr) return entry();
        reasons = place.string() + ": sin punto de entrada";
    }
    if (reasons.empty()) reasons = "no está en " + places[0].string() + " ni en " + places[1].string();
    return fail("No se pudo cargar " + std::string(MODULE_NAME) + " (" + reasons + ").");
}

}  // namespace

void take_environment_locale()
{
    std::setlocale(LC_ALL, "");
}

Result<const DesktopModule*> desktop_module()
{
    static const Result<const DesktopModule*> loaded = load();
    return loaded;
}

}  // namespace morvesk::cli
