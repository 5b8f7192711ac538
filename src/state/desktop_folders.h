#pragma once

#include <filesystem>
#include <string>

// The folders and texts the settings take from the desktop, as Qt names them. The window
// uses Qt's own answers; the command line has a leaf of its own that answers the usual
// cases without loading Qt.
namespace morvesk::state::folders {

// The user's home folder (QDir::homePath).
std::filesystem::path home();
// The desktop's Documents folder, also when moved or localised; empty when it names none.
std::filesystem::path documents();
// A path the environment gave as text, read as UTF-8 (what cannot be read is replaced).
std::filesystem::path from_environment(const std::string& text);
// The text with every character that does not print replaced by U+FFFD.
std::string printable(const std::string& text);

}  // namespace morvesk::state::folders
