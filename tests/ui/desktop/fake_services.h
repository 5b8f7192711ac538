#pragma once

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace morvesk::desktop::test {

// logind's Manager as far as inhibitor locks go: records each call and keeps the read end
// of a pipe whose write end it hands out, so that the test sees when every copy is closed.
class FakeLoginManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    ~FakeLoginManager() override;

    QStringList calls() const;
    // True once the descriptor handed out has no open copy left (waits up to `ms`).
    bool released(int ms) const;

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode);

private:
    mutable std::mutex mutex_;
    QStringList calls_;
    int kept_end_ = -1;
};

class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList calls() const;

public slots:
    uint Inhibit(const QString& who, const QString& why);
    void UnInhibit(uint cookie);

private:
    mutable std::mutex mutex_;
    QStringList calls_;
};

// A login manager and a screen saver that take every call and never answer it, as a hung
// desktop does: the calls stay open until the fake goes.
class SilentLoginManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    int calls() const { return calls_.load(); }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode);

private:
    std::atomic<int> calls_{0};
};

class SilentScreenSaver : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    int calls() const { return calls_.load(); }

public slots:
    uint Inhibit(const QString& who, const QString& why);

private:
    std::atomic<int> calls_{0};
};

// What a dock hears of the launcher entries: every Update signal, one line each.
class FakeDock : public QObject {
    Q_OBJECT
public:
    QStringList heard() const;
    // True once `count` signals have been heard (waits up to `ms`).
    bool wait_for(int count, int ms) const;

public slots:
    void Update(const QString& app_uri, const QVariantMap& properties);

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    QStringList heard_;
};

// The desktop's notification service: records each notification, one line each.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList calls() const;
    bool wait_for(int count, int ms) const;

public slots:
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expire_timeout);

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    QStringList calls_;
};

}  // namespace morvesk::desktop::test
