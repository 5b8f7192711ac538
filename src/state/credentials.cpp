#include "state/credentials.h"

#include <memory>
#include <utility>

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
Job* make_job()
{
    // Deletes itself once it has finished, also when nobody waits for it any more.
    auto* job = new Job(qt_text(CREDENTIAL_SERVICE));
    job->setInsecureFallback(false);
    job->setKey(qt_text(API_KEY_ENTRY));
    return job;
}

// What the store said: whether the job ended without error, and the text it read.
using Answer = std::function<void(bool ok, const QString& text)>;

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

std::string legacy_api_key()
{
    const nlohmann::json settings = load_settings();
    const auto member = settings.find("api_key");
    if (member != settings.end() && member->is_string())
        return member->get<std::string>();
    return {};
}

// Without an application object there is no event loop to answer through.
bool has_event_loop()
{
    return QCoreApplication::instance() != nullptr;
}

}  // namespace

void load_api_key_async(QObject* context, KeyLoaded done, std::chrono::milliseconds wait)
{
    if (!has_event_loop()) {
        done(legacy_api_key());  // nothing to wait for, and no loop to answer through
        return;
    }
    run(make_job<QKeychain::ReadPasswordJob>(), context, wait,
        [done = std::move(done)](bool ok, const QString& text) {
            if (ok) {
                std::string stored = text.toStdString();
                if (!stored.empty()) {
                    done(stored);
                    return;
                }
            }
            done(legacy_api_key());
        });
}

void save_api_key_async(const std::string& key, QObject* context, KeySaved done,
                        std::chrono::milliseconds wait)
{
    if (!has_event_loop()) {
        done(false);
        return;
    }
    auto* job = make_job<QKeychain::WritePasswordJob>();
    job->setTextData(QString::fromStdString(key));
    run(job, context, wait,
        [done = std::move(done)](bool ok, const QString&) { done(ok); });
}

namespace {

// Waits for one asynchronous call; user input stays out meanwhile.
template <class Result, class Call>
Result wait_for(Call call)
{
    QEventLoop loop;
    Result result{};
    bool answered = false;
    call(&loop, [&](const Result& value) {
        result = value;
        answered = true;
        loop.quit();
    });
    if (!answered)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return result;
}

}  // namespace

std::string load_api_key()
{
    return wait_for<std::string>(
        [](QObject* context, KeyLoaded done) { load_api_key_async(context, std::move(done)); });
}

bool save_api_key(const std::string& key)
{
    return wait_for<bool>([&key](QObject* context, KeySaved done) {
        save_api_key_async(key, context, std::move(done));
    });
}

}  // namespace morvesk::state
