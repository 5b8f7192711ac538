// Windows: the key lives in the Credential Manager as a generic credential named
// "<service>/<entry>", stored for this user on this machine. The calls answer at once,
// so no event loop or wait is needed.
#include "state/credentials.h"

#include <string>

#include <windows.h>
#include <wincred.h>

#include "state/settings.h"

namespace morvesk::state {
namespace {

// Measures first, then fills a string of that size. Empty text returns early because the API
// treats a zero length as an error.
std::wstring wide(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
    return text;
}

// Reading and writing both build the name here; a change to it would leave keys stored under the
// old name unfound.
std::wstring target_name()
{
    return wide(CREDENTIAL_SERVICE) + L"/" + wide(API_KEY_ENTRY);
}

// A missing entry and a failed read both give an empty string, so load_api_key treats them alike.
std::string stored_key()
{
    PCREDENTIALW credential = nullptr;
    if (!::CredReadW(target_name().c_str(), CRED_TYPE_GENERIC, 0, &credential))
        return {};
    // The blob carries its size and no promised terminator, so the length is passed along. The
    // copy must come before the wipe and the free.
    std::string key(reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize);
    ::SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    ::CredFree(credential);
    return key;
}

std::string legacy_api_key()
{
    const nlohmann::json settings = load_settings();
    const auto member = settings.find("api_key");
    // A member of another type counts as absent, since get would throw on it.
    if (member != settings.end() && member->is_string())
        return member->get<std::string>();
    return {};
}

}  // namespace

std::string load_api_key()
{
    std::string stored = stored_key();
    // The credential wins over the settings file, which is read only when the store gave nothing.
    if (!stored.empty())
        return stored;
    return legacy_api_key();
}

bool save_api_key(const std::string& key)
{
    // The limit counts bytes, as key.size() does; a key of exactly that size is still accepted.
    if (key.size() > CRED_MAX_CREDENTIAL_BLOB_SIZE)
        return false;
    // The structure takes pointers to writable text, hence these local copies, which must live
    // until CredWriteW returns.
    std::wstring target = target_name();
    std::wstring user = wide(API_KEY_ENTRY);
    std::string blob = key;
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = user.data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    // An entry already stored under the same name and type is overwritten.
    const bool saved = ::CredWriteW(&credential, 0) != FALSE;
    ::SecureZeroMemory(blob.data(), blob.size());
    return saved;
}

}  // namespace morvesk::state
