#include "support/environment.h"

#include <stdlib.h>
#include <windows.h>

#include "engine/text/wide_text.h"

namespace morvesk::test {

void set_environment(const std::string& name, const std::optional<std::string>& value)
{
    // The C runtime keeps its own copy for getenv and passes the change on to the
    // process block that GetEnvironmentVariableW reads; an empty value removes the name.
    _wputenv_s(wide_from_utf8(name)->c_str(), value ? wide_from_utf8(*value)->c_str() : L"");
}

bool under_wine()
{
    // Wine's ntdll exports its version; Windows' does not.
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace morvesk::test
