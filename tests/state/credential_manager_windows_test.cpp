// A key stored by hand (the Credential Manager's dialog, cmdkey /generic) is UTF-16LE;
// the program reads it as well as the UTF-8 it writes itself.
#include <string>

#include <gtest/gtest.h>
#include <windows.h>
#include <wincred.h>

#include "engine/text/wide_text.h"
#include "isolated_folders.h"
#include "state/credentials.h"
#include "support/shared_store.h"

namespace {

bool store_as_cmdkey_does(const std::wstring& key)
{
    std::wstring target = *morvesk::wide_from_utf8(morvesk::test::test_credential_target());
    std::wstring user = L"me";
    std::wstring blob = key;
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = user.data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size() * sizeof(wchar_t));
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    return ::CredWriteW(&credential, 0) != FALSE;
}

TEST(CredentialManager, KeyStoredByHandAsUtf16IsRead)
{
    morvesk::state::test::IsolatedFolders folders;
    // The temporary folders do not cover the credential store, so the key is removed before and
    // after.
    morvesk::test::forget_key_in_shared_store();
    ASSERT_TRUE(store_as_cmdkey_does(L"sk-hand-stored-0123456789"));

    EXPECT_EQ(morvesk::state::load_api_key(), "sk-hand-stored-0123456789");
    morvesk::test::forget_key_in_shared_store();
}

}  // namespace
