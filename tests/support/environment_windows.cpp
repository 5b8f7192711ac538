#include "support/environment.h"

#include <stdlib.h>
#include <windows.h>

namespace morvesk::test {
namespace {

std::wstring wide(const std::string& utf8)
{
    if (utf8.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring text(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text.data(), size);
    return text;
}

}  // namespace

void set_environment(const std::string& name, const std::optional<std::string>& value)
{
    // The C runtime keeps its own copy for getenv and passes the change on to the
    // process block that GetEnvironmentVariableW reads; an empty value removes the name.
    _wputenv_s(wide(name).c_str(), value ? wide(*value).c_str() : L"");
}

}  // namespace morvesk::test
