/*
 * Deletes the program's stored key from the Credential Manager by its target name; the result is
 * ignored, so an absent entry counts as done.
 */
#include "support/shared_store.h"

#include <string>

#include <windows.h>
#include <wincred.h>

#include "engine/text/wide_text.h"
#include "state/credentials.h"

namespace morvesk::test {

void forget_key_in_shared_store()
{
    // The program's own target name: "<service>/<entry>".
    const std::string target = std::string(state::CREDENTIAL_SERVICE) + "/" + std::string(state::API_KEY_ENTRY);
    ::CredDeleteW(wide_from_utf8(target)->c_str(), CRED_TYPE_GENERIC, 0);
}

}  // namespace morvesk::test
