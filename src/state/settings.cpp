#include "state/settings.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include <QDir>
#include <QStandardPaths>
#include <QString>

#include "engine/path_text.h"
#include "state/atomic_file.h"

namespace morvesk::state {
namespace {

std::filesystem::path path_from_qt(const QString& text)
{
    return path_from_utf8(text.toStdString());
}

std::filesystem::path home_folder()
{
    return path_from_qt(QDir::homePath());
}

}  // namespace

std::filesystem::path settings_file()
{
    // Read as wide text on Windows: narrow getenv would give the ANSI code page.
    const QString appdata = qEnvironmentVariable("APPDATA");
    const std::filesystem::path root = !appdata.isEmpty() ? path_from_qt(appdata)
                                                          : home_folder() / ".morvesk";
    return root / "Morvesk" / "suno-generator.json";
}

std::filesystem::path default_output_folder()
{
    // The real Documents folder, also when moved or localised ("Documentos").
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const std::filesystem::path root = !documents.isEmpty() ? path_from_qt(documents)
                                                            : home_folder() / "Documents";
    return root / "SunoAPI";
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
        return error.message() + ": " + utf8_from_path(target.parent_path());
    return replace_file(target, text);
}

}  // namespace morvesk::state
