#include "state/settings.h"

#include <cstdlib>
#include <system_error>

#include "engine/storage/file_layer.h"
#include "engine/service/api_config.h"
#include "engine/storage/path_text.h"
#include "engine/text/environment.h"
#include "state/desktop_folders.h"

namespace morvesk::state {
namespace {

// Real settings are a few hundred bytes; anything near this is not a settings file.
constexpr std::size_t SETTINGS_SIZE_LIMIT = 1024 * 1024;

std::filesystem::path home_folder()
{
    return folders::home();
}

std::string appdata_variable()
{
    return environment_variable("APPDATA").value_or(std::string());
}

// APPDATA when it names an absolute folder; a relative one would make the settings and the
// journal follow the working folder.
std::optional<std::filesystem::path> appdata_root()
{
    const std::string appdata = appdata_variable();
    if (appdata.empty())
        return std::nullopt;
    std::filesystem::path root = folders::from_environment(appdata);
    if (!root.is_absolute())
        return std::nullopt;
    return root;
}

// The member `name` of the settings, or null when they have none or are no object.
const nlohmann::json* setting(const nlohmann::json& settings, const char* name)
{
    if (!settings.is_object())
        return nullptr;
    const auto found = settings.find(name);
    return found == settings.end() ? nullptr : &*found;
}

}  // namespace

std::filesystem::path settings_file()
{
    const std::filesystem::path root = appdata_root().value_or(home_folder() / ".morvesk");
    return root / "Morvesk" / "suno-generator.json";
}

std::optional<std::string> ignored_appdata_line()
{
    const std::string appdata = appdata_variable();
    if (appdata.empty() || appdata_root())
        return std::nullopt;
    // Whatever the variable holds goes to the log as one printable line.
    return "APPDATA no es una ruta absoluta (" + folders::printable(appdata) +
           "); la configuración y la lista de canciones pendientes se guardan en " +
           utf8_from_path(settings_file().parent_path()) + ".";
}

std::filesystem::path journal_file()
{
    return settings_file().parent_path() / "suno-journal.jsonl";
}

std::filesystem::path default_output_folder()
{
    // The real Documents folder, also when moved or localised ("Documentos").
    const std::filesystem::path documents = folders::documents();
    const std::filesystem::path root = !documents.empty() ? documents : home_folder() / "Documents";
    return root / "SunoAPI";
}

nlohmann::json load_settings()
{
    // A link is followed: settings kept elsewhere and linked in are the user's own.
    const files::FileResult<files::FileRead> read =
        files::read_regular(settings_file(), 0, SETTINGS_SIZE_LIMIT, files::Links::follow);
    // The parser would take a NUL byte for the end of the text and read what comes before.
    if (!read || read->size > SETTINGS_SIZE_LIMIT || read->text.find('\0') != std::string::npos)
        return nlohmann::json::object();
    // The parser rejects ill-formed UTF-8 inside strings and anything after the first
    // value, so no separate check is needed.
    nlohmann::json parsed = nlohmann::json::parse(read->text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object())
        return nlohmann::json::object();
    return parsed;
}

Status save_settings(const nlohmann::json& settings)
{
    std::string text;
    try {
        text = settings.dump(2);
    } catch (const nlohmann::json::exception& error) {
        // dump throws on text that is not UTF-8; the caller only wants a reason.
        return fail(std::string(error.what()));
    }

    const std::filesystem::path target = settings_file();
    if (const files::FileResult<> made = files::create_folders(target.parent_path()); !made)
        return fail(made.error().code.message() + ": " + utf8_from_path(target.parent_path()));
    if (const files::FileResult<> replaced = files::replace_durably(target, text); !replaced)
        return fail(replaced.error().text);
    return {};
}

std::optional<std::string> output_setting(const nlohmann::json& settings)
{
    const nlohmann::json* found = setting(settings, OUTPUT_SETTING);
    if (found == nullptr || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

Result<std::string> model_setting(const nlohmann::json& settings)
{
    const nlohmann::json* found = setting(settings, MODEL_SETTING);
    if (found == nullptr) {
        return std::string(DEFAULT_MODEL);
    }
    if (!found->is_string() || !model_name_is_valid(found->get<std::string>())) {
        return fail(std::string("El ajuste «model» de la configuración no es un nombre de modelo válido "
                                "(solo letras mayúsculas, cifras y _, de 1 a 16)."));
    }
    return found->get<std::string>();
}

bool flag_setting(const nlohmann::json& settings, const char* name)
{
    const nlohmann::json* found = setting(settings, name);
    return found != nullptr && found->is_boolean() && found->get<bool>();
}

}  // namespace morvesk::state
