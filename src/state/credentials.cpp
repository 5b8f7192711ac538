#include "state/credentials.h"

#include <chrono>
#include <memory>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include "state/settings.h"

namespace morvesk::state {
namespace {

QString qt_text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A job that outlived its wait. The keychain runs one job at a time, so until this one ends
// every later job would only queue behind it.
QPointer<QKeychain::Job> stalled_job;

template <class Job>
std::unique_ptr<Job> make_job()
{
    auto job = std::make_unique<Job>(qt_text(CREDENTIAL_SERVICE));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(qt_text(API_KEY_ENTRY));
    return job;
}

// True when the job ended without error within the wait.
template <class Job>
bool run(std::unique_ptr<Job>& job)
{
    if (QCoreApplication::instance() == nullptr || !stalled_job.isNull())
        return false;

    QEventLoop loop;
    bool ended = false;
    QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&] {
        ended = true;
        loop.quit();
    });
    QTimer::singleShot(std::chrono::seconds(STORE_WAIT_SECONDS), &loop, &QEventLoop::quit);
    job->start();
    // Keeps clicks out while we wait, so a button cannot start a second save inside this one.
    loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!ended) {
        // The store still holds a pointer to the job: let it delete itself once it ends.
        job->setAutoDelete(true);
        stalled_job = job.release();
        return false;
    }
    return job->error() == QKeychain::NoError;
}

std::string legacy_api_key()
{
    const nlohmann::json settings = load_settings();
    const auto member = settings.find("api_key");
    if (member != settings.end() && member->is_string())
        return member->get<std::string>();
    return {};
}

}  // namespace

std::string load_api_key()
{
    auto job = make_job<QKeychain::ReadPasswordJob>();
    if (run(job)) {
        std::string stored = job->textData().toStdString();
        if (!stored.empty())
            return stored;
    }
    return legacy_api_key();
}

bool save_api_key(const std::string& key)
{
    auto job = make_job<QKeychain::WritePasswordJob>();
    job->setTextData(QString::fromStdString(key));
    return run(job);
}

}  // namespace morvesk::state
