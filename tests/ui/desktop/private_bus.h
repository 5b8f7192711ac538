#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryFile>

namespace morvesk::desktop::test {

// A D-Bus daemon of the test's own, on a socket in a temporary folder, ended with the
// object; nothing of the machine's buses is touched.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon could not be started.
    QString address() const { return address_; }

private:
    QTemporaryFile config_;
    QProcess daemon_;
    QString address_;
};

}  // namespace morvesk::desktop::test
