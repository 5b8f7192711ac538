// The command line's answers for the settings' folders: the usual cases read straight from
// the environment, exactly as Qt reads them; anything else is asked of Qt in the desktop
// module, so that the answer is always Qt's.
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "cli/desktop_module.h"
#include "engine/storage/path_text.h"
#include "engine/text/environment.h"
#include "engine/text/utf8.h"
#include "state/desktop_folders.h"

namespace morvesk::state::folders {
namespace {

// An absolute path Qt's cleaning leaves as it is: no empty, "." or ".." part, no
// trailing '/'.
bool is_clean_absolute(std::string_view path)
{
    if (path.empty() || path.front() != '/' || path == "/") return path == "/";
    if (path.back() == '/') return false;
    for (std::size_t start = 1; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

std::optional<std::filesystem::path> quick_home()
{
    const std::optional<std::string> home = environment_variable("HOME");
    if (!home || home->empty()) return std::filesystem::path("/");
    if (utf8::is_well_formed(*home) && is_clean_absolute(*home)) return path_from_utf8(*home);
    return std::nullopt;
}

// What Qt makes of a user-dirs file's text for the Documents folder, when every line has
// the plain shape xdg-user-dirs writes (a comment, an empty line, or XDG_NAME_DIR="value"
// with an absolute value or one under $HOME): the last XDG_DOCUMENTS_DIR line, $HOME
// replaced, one trailing '/' dropped; <home>/Documents when there is none. Nothing for any
// other text: Qt reads it then.
std::optional<std::filesystem::path> plain_user_dirs_documents(std::string_view text, const std::string& home)
{
    if (text.size() > 64 * 1024 || !utf8::is_well_formed(text) || text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    std::optional<std::string> found;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        const std::size_t equals = line.find("_DIR=\"");
        if (!line.starts_with("XDG_") || equals == std::string_view::npos || equals <= 4) return std::nullopt;
        const std::string_view name = line.substr(4, equals - 4);
        const std::string_view quoted = line.substr(equals + 5);
        for (const char character : name) {
            if (character < 'A' || character > 'Z') return std::nullopt;
        }
        if (quoted.size() < 3 || quoted.back() != '"') return std::nullopt;
        const std::string_view value = quoted.substr(1, quoted.size() - 2);
        const bool under_home = value.starts_with("$HOME");
        const std::string_view rest = under_home ? value.substr(5) : value;
        if (rest.find_first_of("\"\\\r\t$`") != std::string_view::npos || rest.find("_DIR=") != std::string_view::npos)
            return std::nullopt;
        if (under_home ? !rest.empty() && rest.front() != '/' : rest.front() != '/') return std::nullopt;
        std::string path = under_home ? home + std::string(rest) : std::string(rest);
        if (path.size() > 1 && path.back() == '/') path.pop_back();
        if (name == "DOCUMENTS") found = std::move(path);
    }
    return path_from_utf8(found.value_or(home + "/Documents"));
}

}  // namespace

std::filesystem::path home()
{
    if (const auto quick = quick_home()) return *quick;
    return cli::required_desktop_module().home();
}

std::filesystem::path documents()
{
    // Qt reads <home>/.config/user-dirs.dirs; without one it names <home>/Documents.
    const std::optional<std::string> config = environment_variable("XDG_CONFIG_HOME");
    if (const auto quick = quick_home(); quick && (!config || config->empty())) {
        const std::filesystem::path dirs = *quick / ".config" / "user-dirs.dirs";
        struct stat status{};
        // Followed if it is a link, as Qt's open does.
        if (::stat(dirs.c_str(), &status) != 0) {
            if (errno == ENOENT) return path_from_utf8(utf8_from_path(*quick) + "/Documents");
        } else if (S_ISREG(status.st_mode) && status.st_size <= 64 * 1024) {
            if (std::ifstream file(dirs, std::ios::binary); file.is_open()) {
                const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
                // The file's $HOME becomes the home as Qt gives it.
                if (!file.bad()) {
                    if (const auto plain = plain_user_dirs_documents(text, utf8_from_path(*quick))) return *plain;
                }
            }
        }
    }
    return cli::required_desktop_module().documents();
}

std::filesystem::path from_environment(const std::string& text)
{
    // Qt drops a byte order mark at the start.
    if (utf8::is_well_formed(text) && !text.starts_with("\xEF\xBB\xBF")) return path_from_utf8(text);
    return cli::required_desktop_module().from_environment(text);
}

std::string printable(const std::string& text)
{
    bool plain = true;
    for (const char character : text) plain = plain && character >= 0x20 && character < 0x7F;
    if (plain) return text;
    return cli::required_desktop_module().printable(text);
}

}  // namespace morvesk::state::folders
