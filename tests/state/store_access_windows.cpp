#include "store_access.h"

#include <string>

#include <windows.h>
#include <wincred.h>

#include "state/credentials.h"

namespace morvesk::state::test {

void forget_stored_key()
{
    // The same target name as the program's store: "<service>/<entry>".
    const std::string target = std::string(CREDENTIAL_SERVICE) + "/" + std::string(API_KEY_ENTRY);
    const std::wstring wide(target.begin(), target.end());  // both names are ASCII
    ::CredDeleteW(wide.c_str(), CRED_TYPE_GENERIC, 0);
}

// The Credential Manager keeps its vault to itself.
std::optional<std::filesystem::path> store_folder()
{
    return std::nullopt;
}

}  // namespace morvesk::state::test
