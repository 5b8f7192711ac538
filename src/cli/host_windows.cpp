#include "cli/host.h"

#include <cstdlib>
#include <memory>

#include <windows.h>
#include <shellapi.h>

namespace morvesk::cli {
namespace {

std::string utf8(const wchar_t* text)
{
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.pop_back();  // the terminating NUL
    return out;
}

std::wstring wide(const char* text)
{
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 1), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), size);
    out.pop_back();
    return out;
}

}  // namespace

// argv is narrow text in the process code page; the wide command line is what was typed.
std::vector<std::string> utf8_arguments(int, char**)
{
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> args(
        ::CommandLineToArgvW(::GetCommandLineW(), &count), &::LocalFree);
    std::vector<std::string> out;
    for (int i = 1; args && i < count; ++i) out.push_back(utf8(args.get()[i]));
    return out;
}

std::optional<std::string> utf8_environment(const char* name)
{
    if (const wchar_t* value = ::_wgetenv(wide(name).c_str())) return utf8(value);
    return std::nullopt;
}

void use_utf8_console()
{
    ::SetConsoleOutputCP(CP_UTF8);
}

std::tm local_time(std::time_t when)
{
    std::tm local{};
    ::localtime_s(&local, &when);
    return local;
}

}  // namespace morvesk::cli
