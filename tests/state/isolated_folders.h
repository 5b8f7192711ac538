#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include <QDir>

#include "support/environment.h"
#include "support/temp_dir.h"

namespace morvesk::state::test {

// Sets an environment variable for the life of the object and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        set(value);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() { set(old_); }

    void set(const std::optional<std::string>& value) { morvesk::test::set_environment(name_, value); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A throwaway tree with its own home and APPDATA, so no test reads or writes the user's files.
// Windows takes the home folder from the user's profile, not from HOME: there home() is
// that profile folder, and only APPDATA moves into the tree.
class IsolatedFolders {
public:
    IsolatedFolders()
        : root_(temp_.path()),
          appdata_(root_ / "appdata"),
          home_env_("HOME", utf8(root_ / "home")),
          appdata_env_("APPDATA", utf8(appdata_)),
          config_env_("XDG_CONFIG_HOME", std::nullopt),
          home_(std::filesystem::path(QDir::homePath().toStdU16String()))
    {
        std::filesystem::create_directories(home_);
    }
    IsolatedFolders(const IsolatedFolders&) = delete;
    IsolatedFolders& operator=(const IsolatedFolders&) = delete;

    const std::filesystem::path& root() const { return root_; }
    const std::filesystem::path& home() const { return home_; }
    const std::filesystem::path& appdata() const { return appdata_; }
    ScopedEnv& appdata_env() { return appdata_env_; }

private:
    static std::string utf8(const std::filesystem::path& path)
    {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    }

    morvesk::test::TempDir temp_;
    std::filesystem::path root_;
    std::filesystem::path appdata_;
    ScopedEnv home_env_;
    ScopedEnv appdata_env_;
    // Unset so anything Qt might write under ~/.config lands in this tree too.
    ScopedEnv config_env_;
    std::filesystem::path home_;
};

inline std::optional<std::string> read_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace morvesk::state::test
