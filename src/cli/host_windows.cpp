/*
 * Takes arguments and environment variables from Windows's wide-character interfaces and hands
 * them on as UTF-8. Text that cannot be converted gives nullopt, and one such argument refuses the
 * whole list.
 */
#include "cli/host.h"

#include <cstdlib>
#include <memory>
#include <utility>

#include <windows.h>
#include <shellapi.h>

#include "engine/text/wide_text.h"

namespace morvesk::cli {

// argv is narrow text in the process code page; the wide command line is what was typed.
std::optional<std::vector<std::string>> utf8_arguments(int, char**)
{
    int count = 0;
    // CommandLineToArgvW returns one block that must be released with LocalFree; the unique_ptr
    // does so on the early return too.
    const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> args(
        ::CommandLineToArgvW(::GetCommandLineW(), &count), &::LocalFree);
    std::vector<std::string> out;
    // Index 0 is the program's name, so it is skipped.
    for (int i = 1; args && i < count; ++i) {
        std::optional<std::string> argument = utf8_from_wide(args.get()[i]);
        if (!argument) return std::nullopt;
        out.push_back(std::move(*argument));
    }
    return out;
}

std::optional<std::string> utf8_environment(const char* name)
{
    const std::optional<std::wstring> wide_name = wide_from_utf8(name);
    if (!wide_name) return std::nullopt;
    if (const wchar_t* value = ::_wgetenv(wide_name->c_str())) return utf8_from_wide(value);
    return std::nullopt;
}

std::tm local_time(std::time_t when)
{
    std::tm local{};
    ::localtime_s(&local, &when);
    return local;
}

}  // namespace morvesk::cli
