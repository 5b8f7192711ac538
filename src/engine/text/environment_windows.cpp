/*
 * Converts the name to UTF-16, reads the wide environment and converts the value back; either
 * conversion failing gives nothing.
 */
#include "engine/text/environment.h"

#include <cstdlib>

#include "engine/text/wide_text.h"

namespace morvesk {

std::optional<std::string> environment_variable(const std::string& name)
{
    const std::optional<std::wstring> wide_name = wide_from_utf8(name);
    if (!wide_name) return std::nullopt;
    if (const wchar_t* value = ::_wgetenv(wide_name->c_str())) return utf8_from_wide(value);
    return std::nullopt;
}

}  // namespace morvesk
