// The command line's answers for the settings' folders: the usual cases read straight from
// the environment, exactly as Qt reads them; anything else is asked of Qt in the desktop
// module, so that the answer is always Qt's.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "cli/desktop_module.h"
#include "engine/storage/path_text.h"
#include "engine/text/utf8.h"
#include "state/desktop_folders.h"

namespace morvesk::state::folders {
namespace {

bool is_utf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8::sequence_length(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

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
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return std::filesystem::path("/");
    if (is_utf8(home) && is_clean_absolute(home)) return path_from_utf8(home);
    return std::nullopt;
}

}  // namespace

std::filesystem::path home()
{
    if (const auto quick = quick_home()) return *quick;
    return cli::required_desktop_module().home();
}

std::filesystem::path documents()
{
    // Without a user-dirs file Qt names <home>/Documents; with one, Qt reads it.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (const auto quick = quick_home(); quick && (config == nullptr || *config == '\0')) {
        struct stat status{};
        const std::filesystem::path dirs = *quick / ".config" / "user-dirs.dirs";
        if (::lstat(dirs.c_str(), &status) != 0 && errno == ENOENT) return *quick / "Documents";
    }
    return cli::required_desktop_module().documents();
}

std::filesystem::path from_environment(const std::string& text)
{
    // Qt drops a byte order mark at the start.
    if (is_utf8(text) && !text.starts_with("\xEF\xBB\xBF")) return path_from_utf8(text);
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
