#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <QStringList>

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

}  // namespace morvesk::desktop::test
