#include "cli/host.h"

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

}  // namespace morvesk::cli
