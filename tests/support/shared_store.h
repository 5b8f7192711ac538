#pragma once

#include <string>

namespace morvesk::test {

// On Windows the tests' entry in the Credential Manager, never the user's own: the
// programs use it where MORVESK_TEST_CREDENTIAL_ENTRY names it (the windows test preset and
// the workflow set it for every test; a test may name another of its own).
inline constexpr const char* TEST_CREDENTIAL_ENTRY = "api_key-test";
std::string test_credential_target();

// Programs under test run without a credential store on Linux (no D-Bus session), but on
// Windows they meet the Credential Manager, which every process of the user shares. Tests
// call this before and after, so no key stays behind for the next test to find; ctest runs
// such tests one at a time there (RESOURCE_LOCK credential_store).
void forget_key_in_shared_store();

}  // namespace morvesk::test
