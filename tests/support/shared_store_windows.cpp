#include "support/shared_store.h"

#include <string>

#include <windows.h>
#include <wincred.h>

#include "engine/text/environment.h"
#include "engine/text/wide_text.h"
#include "state/credentials.h"

namespace morvesk::test {

std::string test_credential_target()
{
    // A test may name an entry of its own, as the programs it runs then use.
    const std::string entry =
        environment_variable(state::TEST_CREDENTIAL_ENTRY_VARIABLE).value_or(TEST_CREDENTIAL_ENTRY);
    return std::string(state::CREDENTIAL_SERVICE) + "/" + entry;
}

void forget_key_in_shared_store()
{
    ::CredDeleteW(wide_from_utf8(test_credential_target())->c_str(), CRED_TYPE_GENERIC, 0);
}

}  // namespace morvesk::test
