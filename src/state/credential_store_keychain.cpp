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

constexpr const char* NO_ANSWER = "el almacén de credenciales no responde";

// The job's answer: what it read, or why it failed.
using Answer = std::function<void(const Result<QString>& answer)>;

// Calls answer later on context's thread, never inside the caller's call.
void answer_later(QObject* context, const Answer& answer, const Result<QString>& result)
{
    QMetaObject::invokeMethod(context, [answer, result] { answer(result); }, Qt::QueuedConnection);
}

// Starts the job; `answer` runs once: when it ends, or with a failure when it has not
// ended within the wait.
void run(QKeychain::Job* job, QObject* context, std::chrono::milliseconds wait, Answer answer)
{
    if (!stalled_job.isNull()) {
        delete job;
        answer_later(context, answer, fail(NO_ANSWER));
        return;
    }
    auto answered = std::make_shared<bool>(false);
    QObject::connect(job, &QKeychain::Job::finished, context,
                     [context, answered, answer](QKeychain::Job* ended) {
                         if (std::exchange(*answered, true))
                             return;
                         if (ended->error() != QKeychain::NoError) {
                             answer_later(context, answer, fail(ended->errorString().toStdString()));
                             return;
                         }
                         const auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(ended);
                         answer_later(context, answer, read != nullptr ? read->textData() : QString());
                     });
    QTimer::singleShot(wait, context, [answered, answer, job = QPointer<QKeychain::Job>(job)] {
        if (std::exchange(*answered, true))
            return;
        stalled_job = job;
        answer(fail(NO_ANSWER));
    });
    job->start();
}

}  // namespace

void read_key(QObject* context, std::chrono::milliseconds wait, KeyRead answer)
{
    run(make_job<QKeychain::ReadPasswordJob>(), context, wait, std::move(answer));
}

void write_key(const std::string& key, QObject* context, std::chrono::milliseconds wait, KeyWritten answer)
{
    auto* job = make_job<QKeychain::WritePasswordJob>();
    job->setTextData(QString::fromStdString(key));
    run(job, context, wait, [answer = std::move(answer)](const Result<QString>& written) {
        answer(written ? Status() : Status(fail(written.error())));
    });
}

}  // namespace morvesk::state::credential_store
