/*
 * Records the D-Bus calls made to two fake services as text lines joined by bars, which a test
 * compares whole. Calls arrive on one thread and are read from another, so a mutex in each object
 * guards its list.
 */
#include "fake_services.h"

#include <poll.h>
#include <unistd.h>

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

// End of file on the pipe means that no write end is open: poll wakes and read returns 0. A
// time-out, or no Inhibit call yet, gives false. The lock is not held during the wait, so calls()
// is not blocked by it.
bool FakeLoginManager::released(int ms) const
{
    int kept = -1;
    {
        std::lock_guard lock(mutex_);
        kept = kept_end_;
    }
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
    // The local write end must be closed after this copy, or the pipe would never reach its end.
    QDBusUnixFileDescriptor handed(ends[1]);  // a copy of its own
    ::close(ends[1]);
    std::lock_guard lock(mutex_);
    calls_ << QStringList{QStringLiteral("Inhibit"), what, who, why, mode}.join(QChar('|'));
    // A second call replaces the first pipe, so released() speaks of the latest lock.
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
    // A fixed cookie that the test expects to see again in UnInhibit.
    return 4242;
}

void FakeScreenSaver::UnInhibit(uint cookie)
{
    std::lock_guard lock(mutex_);
    calls_ << QStringLiteral("UnInhibit|%1").arg(cookie);
}

}  // namespace morvesk::desktop::test
