/*
 * Deletes the stored key by running QtKeychain's asynchronous job inside a local event loop, so
 * the call returns only once the job has finished. The job's error is not read, so a missing entry
 * does not fail the caller.
 */
#include "store_access.h"

#include <cstdlib>

#include <QEventLoop>
#include <qt6keychain/keychain.h>

#include "state/credentials.h"

namespace morvesk::state::test {
namespace {

QString qt_text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void forget_stored_key()
{
    QKeychain::DeletePasswordJob job(qt_text(CREDENTIAL_SERVICE));
    // The job lives on the stack, so it must not delete itself when finished.
    job.setAutoDelete(false);
    job.setKey(qt_text(API_KEY_ENTRY));
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

// The private keyring of scripts/with-private-keyring.
std::optional<std::filesystem::path> store_folder()
{
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home == nullptr)
        return std::nullopt;
    return std::filesystem::path(data_home) / "keyrings";
}

}  // namespace morvesk::state::test
