#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include <stdlib.h>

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

    void set(const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name_, value->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A throwaway tree with its own home and APPDATA, so no test reads or writes the user's files.
class IsolatedFolders {
public:
    IsolatedFolders()
        : root_(make_root()),
          home_(root_ / "home"),
          appdata_(root_ / "appdata"),
          home_env_("HOME", home_.string()),
          appdata_env_("APPDATA", appdata_.string()),
          config_env_("XDG_CONFIG_HOME", std::nullopt)
    {
        std::filesystem::create_directories(home_);
    }
    IsolatedFolders(const IsolatedFolders&) = delete;
    IsolatedFolders& operator=(const IsolatedFolders&) = delete;
    ~IsolatedFolders()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    const std::filesystem::path& root() const { return root_; }
    const std::filesystem::path& home() const { return home_; }
    const std::filesystem::path& appdata() const { return appdata_; }
    ScopedEnv& appdata_env() { return appdata_env_; }

private:
    static std::filesystem::path make_root()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvesk-state-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        return pattern;
    }

    std::filesystem::path root_;
    std::filesystem::path home_;
    std::filesystem::path appdata_;
    ScopedEnv home_env_;
    ScopedEnv appdata_env_;
    // Unset so anything Qt might write under ~/.config lands in this tree too.
    ScopedEnv config_env_;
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
