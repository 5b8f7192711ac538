#include "store_access.h"

#include "support/shared_store.h"

namespace morvesk::state::test {

void forget_stored_key()
{
    morvesk::test::forget_key_in_shared_store();
}

// The Credential Manager keeps its vault to itself.
std::optional<std::filesystem::path> store_folder()
{
    return std::nullopt;
}

}  // namespace morvesk::state::test
