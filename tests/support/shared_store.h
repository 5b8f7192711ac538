#pragma once

namespace morvesk::test {

// Programs under test run without a credential store on Linux (no D-Bus session), but on
// Windows they meet the Credential Manager, which every process of the user shares. Tests
// call this before and after, so no key stays behind for the next test to find; ctest runs
// such tests one at a time there (RESOURCE_LOCK credential_store).
void forget_key_in_shared_store();

}  // namespace morvesk::test
