#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/result.h"

namespace morvesk::state {

// <APPDATA>/Morvesk/suno-generator.json, or <home>/.morvesk/Morvesk/... when APPDATA is
// unset, empty or not an absolute path. Read from the environment on every call.
std::filesystem::path settings_file();

// The line that tells the user APPDATA was not used because it is not an absolute path;
// nothing when it was used or is unset.
std::optional<std::string> ignored_appdata_line();

// The journal of submitted songs, in the settings file's folder.
std::filesystem::path journal_file();

// <home>/Documents/SunoAPI: the output folder until the user picks another.
std::filesystem::path default_output_folder();

// The settings' members: the output folder the user chose, the model (the window does not
// show it) and the two paid extras, each true or false.
inline constexpr char OUTPUT_SETTING[] = "output";
inline constexpr char MODEL_SETTING[] = "model";
inline constexpr char WAV_SETTING[] = "wav";
inline constexpr char STEMS_SETTING[] = "stems";

// The settings' output folder as written, when the member is text (possibly empty).
std::optional<std::string> output_setting(const nlohmann::json& settings);

// The settings object, or an empty object when the file is missing, not a regular file,
// larger than 1 MiB, unreadable or not exactly one JSON object. Never blocks, never reports
// and never touches the file.
nlohmann::json load_settings();

// The settings' model, checked; the default when the file has none. A value that is no
// model name is refused with the line that says so, rather than replaced by the default.
Result<std::string> model_setting(const nlohmann::json& settings);

// A true/false setting; a file without it, or with anything but a boolean, means false.
bool flag_setting(const nlohmann::json& settings, const char* name);

// Writes exactly `settings`, replacing the whole file in one step: a failed or interrupted
// save leaves the previous file as it was. Returns the reason on failure.
Status save_settings(const nlohmann::json& settings);

}  // namespace morvesk::state
