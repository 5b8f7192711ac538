// Linux and other desktops: the key lives with the Secret Service through qtkeychain.
#include "state/credential_store.h"

#include <memory>
#include <utility>

#include <QPointer>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include "state/credentials.h"

namespace morvesk::state::credential_store {
namespace {

QString qt_text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A job that outlived its wait. The keychain runs one job at a time, so until this one ends
// every later job would only queue behind it.
QPointer<QKeychain::Job> stalled_job;

template <class Job>
Job* make_job()
{
    // Deletes itself once it has finished, also when nobody waits for it any more.
    auto* job = new Job(qt_text(CREDENTIAL_SERVICE));
    job->setInsecureFallback(false);
    job->setKey(qt_text(API_KEY_ENTRY));
    return job;
}

// Calls answer later on context's thread, never inside the caller's call.
void answer_later(QObject* context, const Answer& answer, bool ok, const QString& text)
{
    QMetaObject::invokeMethod(context, [answer, ok, text] { answer(ok, text); },
                              Qt::QueuedConnection);
}

// Starts the job; `answer` runs once: when it ends, or with false when it has not ended
// within the wait.
void run(QKeychain::Job* job, QObject* context, std::chrono::milliseconds wait, Answer answer)
{
    if (!stalled_job.isNull()) {
        delete job;
        answer_later(context, answer, false, {});
        return;
    }
    auto answered = std::make_shared<bool>(false);
    QObject::connect(job, &QKeychain::Job::finished, context,
                     [context, answered, answer](QKeychain::Job* ended) {
                         if (std::exchange(*answered, true))
                             return;
                         const auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(ended);
                         answer_later(context, answer, ended->error() == QKeychain::NoError,
                                      read != nullptr ? read->textData() : QString());
                     });
    QTimer::singleShot(wait, context, [answered, answer, job = QPointer<QKeychain::Job>(job)] {
        if (std::exchange(*answered, true))
            return;
        stalled_job = job;
        answer(false, {});
    });
    job->start();
}

}  // namespace

void read_key(QObject* context, std::chrono::milliseconds wait, Answer answer)
{
    run(make_job<QKeychain::ReadPasswordJob>(), context, wait, std::move(answer));
}

void write_key(const std::string& key, QObject* context, std::chrono::milliseconds wait, Answer answer)
{
    auto* job = make_job<QKeychain::WritePasswordJob>();
    job->setTextData(QString::fromStdString(key));
    run(job, context, wait, std::move(answer));
}

}  // namespace morvesk::state::credential_store
