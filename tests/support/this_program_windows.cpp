/*
 * Fills a 32768-character buffer with the executable's path, then cuts it to the length Windows
 * returned.
 */
#include "support/this_program.h"

#include <string>

#include <windows.h>

namespace morvesk::test {

std::filesystem::path this_program()
{
    std::wstring name(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    name.resize(length);
    return name;
}

}  // namespace morvesk::test
