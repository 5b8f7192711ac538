// The settings file is whatever the user or an older version left on disk; reading it
// must give an object every time and never throw.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "state/settings.h"
#include "utf8_check.h"

namespace {

std::filesystem::path root_folder;
std::filesystem::path settings_path;

void check(bool ok)
{
    if (!ok) {
        __builtin_trap();
    }
}

void remove_folder(const std::filesystem::path& folder)
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "morvesk-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    root_folder = pattern;
    std::atexit([] { remove_folder(root_folder); });
    setenv("APPDATA", root_folder.c_str(), 1);
    settings_path = morvesk::state::settings_file();
    // Otherwise every input would only exercise the missing-file branch.
    check(settings_path == root_folder / "Morvesk" / "suno-generator.json");
    std::filesystem::create_directories(settings_path.parent_path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    {
        std::ofstream out(settings_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
        check(static_cast<bool>(out));
    }

    const nlohmann::json settings = morvesk::state::load_settings();
    check(settings.is_object());

    // An object on disk comes back whole; anything else gives the empty mapping. The
    // parser alone would stop at a NUL byte and take what comes before for the whole text.
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    const nlohmann::json direct = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!direct.is_discarded() && direct.is_object() && text.find('\0') == std::string::npos) {
        check(settings == direct);
    } else {
        check(settings.empty());
    }
    if (!morvesk::fuzz::valid_utf8(text)) {
        check(settings.empty());
    }

    // Reading leaves the file as it was.
    std::ifstream in(settings_path, std::ios::binary);
    const std::string after{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    check(after == text);
    return 0;
}
