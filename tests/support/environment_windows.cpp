#include "support/environment.h"

#include <stdlib.h>
#include <windows.h>

#include "engine/wide_text.h"

namespace morvesk::test {

void set_environment(const std::string& name, const std::optional<std::string>& value)
{
    // The C runtime keeps its own copy for getenv and passes the change on to the
    // process block that GetEnvironmentVariableW reads; an empty value removes the name.
    _wputenv_s(wide_from_utf8(name).c_str(), value ? wide_from_utf8(*value).c_str() : L"");
}

}  // namespace morvesk::test
