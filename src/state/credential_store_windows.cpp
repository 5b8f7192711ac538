// Windows: the key lives in the Credential Manager as a generic credential named
// "<service>/<entry>", kept for this user on this machine. The calls return at once, so
// the wait is never needed; the answer still comes later, as the interface promises.
#include "state/credential_store.h"

#include <string>

#include <windows.h>
#include <wincred.h>

#include <QMetaObject>
#include <QString>

#include "engine/text/environment.h"
#include "engine/text/wide_text.h"
#include "state/credential_blob.h"
#include "state/credentials.h"

namespace morvesk::state::credential_store {
namespace {

std::wstring target_name()
{
    // Tests name an entry of their own: every process of the user shares the store, and a
    // test must never read, replace or delete the user's own key.
    const std::string test_entry = environment_variable(TEST_CREDENTIAL_ENTRY_VARIABLE).value_or(std::string());
    return *wide_from_utf8(CREDENTIAL_SERVICE) + L"/" + *wide_from_utf8(test_entry.empty() ? API_KEY_ENTRY : test_entry);
}

// Calls answer later on context's thread, never inside the caller's call.
template <class Answer, class Value>
void answer_later(QObject* context, Answer answer, Value result)
{
    QMetaObject::invokeMethod(
        context, [answer = std::move(answer), result = std::move(result)] { answer(result); }, Qt::QueuedConnection);
}

Failed<std::string> store_error(DWORD code)
{
    return fail("el almacén de credenciales respondió con el error " + std::to_string(code));
}

}  // namespace

void read_key(QObject* context, std::chrono::milliseconds, KeyRead answer)
{
    PCREDENTIALW credential = nullptr;
    if (!::CredReadW(target_name().c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        // No entry yet is an answer too: the store has nothing.
        const DWORD error = ::GetLastError();
        answer_later(context, std::move(answer),
                     error == ERROR_NOT_FOUND ? Result<QString>(QString()) : Result<QString>(store_error(error)));
        return;
    }
    const QString key =
        key_from_credential_blob(credential->CredentialBlob, credential->CredentialBlobSize);
    ::SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    ::CredFree(credential);
    answer_later(context, std::move(answer), Result<QString>(key));
}

void write_key(const std::string& key, QObject* context, std::chrono::milliseconds, KeyWritten answer)
{
    if (key.size() > CRED_MAX_CREDENTIAL_BLOB_SIZE) {
        answer_later(context, std::move(answer), Status(fail("la API Key es demasiado larga para el almacén")));
        return;
    }
    std::wstring target = target_name();
    std::wstring user = *wide_from_utf8(API_KEY_ENTRY);
    std::string blob = key;
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = user.data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    const bool saved = ::CredWriteW(&credential, 0) != FALSE;
    const DWORD error = saved ? 0 : ::GetLastError();
    ::SecureZeroMemory(blob.data(), blob.size());
    answer_later(context, std::move(answer), saved ? Status() : Status(store_error(error)));
}

}  // namespace morvesk::state::credential_store
