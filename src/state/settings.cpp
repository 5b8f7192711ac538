#include "state/settings.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include <QDir>
#include <QFile>

#include "state/atomic_file.h"

namespace morvesk::state {
namespace {

std::filesystem::path home_folder()
{
    return QFile::encodeName(QDir::homePath()).toStdString();
}

}  // namespace

std::filesystem::path settings_file()
{
    const char* appdata = std::getenv("APPDATA");
    const std::filesystem::path root = (appdata != nullptr && *appdata != '\0')
                                           ? std::filesystem::path(appdata)
                                           : home_folder() / ".morvesk";
    return root / "Morvesk" / "suno-generator.json";
}

std::filesystem::path journal_file()
{
    return settings_file().parent_path() / "suno-journal.jsonl";
}

std::filesystem::path default_output_folder()
{
    return home_folder() / "Documents" / "SunoAPI";
}

nlohmann::json load_settings()
{
    std::ifstream in(settings_file(), std::ios::binary);
    if (!in)
        return nlohmann::json::object();
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The parser rejects ill-formed UTF-8 inside strings, so no separate check is needed.
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object())
        return nlohmann::json::object();
    return parsed;
}

std::optional<std::string> save_settings(const nlohmann::json& settings)
{
    std::string text;
    try {
        text = settings.dump(2);
    } catch (const nlohmann::json::exception& error) {
        // dump throws on text that is not UTF-8; the caller only wants a reason.
        return std::string(error.what());
    }

    const std::filesystem::path target = settings_file();
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error)
        return error.message() + ": " + target.parent_path().string();
    return replace_file(target, text);
}

}  // namespace morvesk::state
