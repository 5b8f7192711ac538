#include "fake_services.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>

namespace morvesk::desktop::test {

FakeLoginManager::~FakeLoginManager()
{
    if (kept_end_ >= 0) ::close(kept_end_);
}

QStringList FakeLoginManager::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

// True once the lock is let go: with the last copy of the write end closed, poll wakes up and read
// returns 0, the end of the pipe. While a copy is open, poll times out and the answer is false, as
// it is before any Inhibit. With 0 ms it looks just once.
bool FakeLoginManager::released(int ms) const
{
    int kept = -1;
    {
        std::lock_guard lock(mutex_);
        kept = kept_end_;
    }
    // The mutex is free again by now, so Inhibit and calls() are not held up during the poll.
    if (kept < 0) return false;
    pollfd watch{kept, POLLIN, 0};
    char byte = 0;
    return ::poll(&watch, 1, ms) == 1 && ::read(kept, &byte, 1) == 0;
}

QDBusUnixFileDescriptor FakeLoginManager::Inhibit(const QString& what, const QString& who, const QString& why,
                                                  const QString& mode)
{
    int ends[2];
    if (::pipe(ends) != 0) return {};
    // The descriptor object duplicates ends[1], so the original is closed next. Left open, it
    // would keep the pipe from ever reaching its end, and released() could not turn true.
    QDBusUnixFileDescriptor handed(ends[1]);  // a copy of its own
    ::close(ends[1]);
    std::lock_guard lock(mutex_);
    calls_ << QStringList{QStringLiteral("Inhibit"), what, who, why, mode}.join(QChar('|'));
    // A later Inhibit replaces the pipe, so released() speaks of the latest lock only.
    if (kept_end_ >= 0) ::close(kept_end_);
    kept_end_ = ends[0];
    return handed;
}

QStringList FakeScreenSaver::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

uint FakeScreenSaver::Inhibit(const QString& who, const QString& why)
{
    std::lock_guard lock(mutex_);
    calls_ << QStringLiteral("Inhibit|%1|%2").arg(who, why);
    return 4242;
}

void FakeScreenSaver::UnInhibit(uint cookie)
{
    std::lock_guard lock(mutex_);
    calls_ << QStringLiteral("UnInhibit|%1").arg(cookie);
}

QDBusUnixFileDescriptor SilentLoginManager::Inhibit(const QString&, const QString&, const QString&, const QString&)
{
    // With a delayed reply Qt sends nothing for the returned value, and the caller waits until it
    // gives up by itself.
    setDelayedReply(true);
    ++calls_;
    return {};
}

uint SilentScreenSaver::Inhibit(const QString&, const QString&)
{
    setDelayedReply(true);
    ++calls_;
    return 0;
}

namespace {

// For progress 0.25 and urgent false this gives "progress=0.25,urgent=false"; an empty map gives
// an empty text.
QString properties_text(const QVariantMap& properties)
{
    QStringList pairs;
    for (auto it = properties.begin(); it != properties.end(); ++it) {  // sorted by name
        pairs << it.key() + QChar('=') + it.value().toString();
    }
    return pairs.join(QChar(','));
}

}  // namespace

QStringList FakeDock::heard() const
{
    std::lock_guard lock(mutex_);
    return heard_;
}

bool FakeDock::wait_for(int count, int ms) const
{
    std::unique_lock lock(mutex_);
    // The count is a total since the fake was made, and it is checked before sleeping, so updates
    // that came earlier count too.
    return arrived_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return heard_.size() >= count; });
}

void FakeDock::Update(const QString& app_uri, const QVariantMap& properties)
{
    std::lock_guard lock(mutex_);
    heard_ << app_uri + QChar('|') + properties_text(properties);
    arrived_.notify_all();
}

QStringList FakeNotifications::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

bool FakeNotifications::wait_for(int count, int ms) const
{
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return calls_.size() >= count; });
}

uint FakeNotifications::Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
                               const QString& summary, const QString& body, const QStringList& actions,
                               const QVariantMap& hints, int expire_timeout)
{
    std::lock_guard lock(mutex_);
    // Positions are fixed for tests that split on '|': 3 is the summary, 4 the body, 5 the
    // actions, which stays as an empty field when there are none.
    calls_ << QStringList{app_name,
                          QString::number(replaces_id),
                          app_icon,
                          summary,
                          body,
                          actions.join(QChar(',')),
                          properties_text(hints),
                          QString::number(expire_timeout)}
                  .join(QChar('|'));
    arrived_.notify_all();
    // Every notification gets id 1, the id a test has to put in an ActionInvoked signal.
    return 1;
}

}  // namespace morvesk::desktop::test
