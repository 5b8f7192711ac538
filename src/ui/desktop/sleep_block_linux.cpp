// The login manager's inhibitor lock, else the desktop's screensaver inhibition, over D-Bus.
#include "ui/desktop/sleep_block.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QString>

namespace morvesk::desktop {
namespace {

// Both asks fit in the time the work gives the system to answer.
constexpr int CALL_TIMEOUT_MS = 300;
// As long as RELEASE_WAIT in stay_awake.h, so the release call gives up at about the time the way
// out stops waiting for it.
constexpr int RELEASE_TIMEOUT_MS = 1000;
const QString WHO = QStringLiteral("Morvesk Music Generator");

// logind keeps the lock while any copy of the descriptor is open; closing ours ends it.
class LoginInhibitor final : public SleepBlock {
public:
    // The lock needs no release call: destroying the member drops our copy of the descriptor, and
    // the last copy to go closes it.
    explicit LoginInhibitor(QDBusUnixFileDescriptor descriptor) : descriptor_(std::move(descriptor)) {}

private:
    QDBusUnixFileDescriptor descriptor_;
};

// Nothing here is a handle that closes: the inhibition is a number the desktop gave out, so the
// destructor has to send that number back.
class ScreenSaverInhibitor final : public SleepBlock {
public:
    explicit ScreenSaverInhibitor(uint cookie) : cookie_(cookie) {}
    ~ScreenSaverInhibitor() override
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                                           QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                           QStringLiteral("org.freedesktop.ScreenSaver"),
                                                           QStringLiteral("UnInhibit"));
        call << cookie_;
        // Blocking keeps the destructor from returning before the desktop has answered, and
        // StayAwake marks the block as let go only after that. The reply is dropped, as a
        // destructor has no one to report to.
        QDBusConnection::sessionBus().call(call, QDBus::Block, RELEASE_TIMEOUT_MS);
    }

private:
    uint cookie_;
};

// The error's name: its message is the bus's English.
std::string error_text(const QDBusMessage& reply)
{
    // Silence has two names on the bus, NoReply and Timeout, and both become one phrase. Any other
    // name goes out as it stands, such as org.freedesktop.DBus.Error.ServiceUnknown where nothing
    // offers the service.
    const QString name = reply.errorName();
    if (name.isEmpty()) return "sin respuesta";
    if (name == QStringLiteral("org.freedesktop.DBus.Error.NoReply") ||
        name == QStringLiteral("org.freedesktop.DBus.Error.Timeout")) {
        return "no respondió";
    }
    return name.toStdString();
}

Result<std::unique_ptr<SleepBlock>> login_manager(const QString& why)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return fail("no hay bus del sistema");
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                                       QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("Inhibit"));
    // The arguments go in the order what, who, why, mode. One lock covers both sleep and idleness,
    // and "block" holds them off for as long as it is kept, where "delay" would only postpone
    // them.
    call << QStringLiteral("sleep:idle") << WHO << why << QStringLiteral("block");
    const QDBusMessage reply = bus.call(call, QDBus::Block, CALL_TIMEOUT_MS);
    if (reply.type() != QDBusMessage::ReplyMessage) return fail(error_text(reply));
    // A reply without arguments gives a default value here, hence an invalid descriptor, which the
    // next line turns into a failure.
    const auto descriptor = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
    if (!descriptor.isValid()) return fail("el gestor de sesiones no devolvió el bloqueo");
    return std::unique_ptr<SleepBlock>(std::make_unique<LoginInhibitor>(descriptor));
}

Result<std::unique_ptr<SleepBlock>> screen_saver(const QString& why)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return fail("no hay bus de sesión");
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                                       QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                       QStringLiteral("org.freedesktop.ScreenSaver"),
                                                       QStringLiteral("Inhibit"));
    call << WHO << why;
    const QDBusMessage reply = bus.call(call, QDBus::Block, CALL_TIMEOUT_MS);
    if (reply.type() != QDBusMessage::ReplyMessage) return fail(error_text(reply));
    bool is_number = false;
    // The flag decides, not the value: a cookie of 0 is accepted, while a missing or non-numeric
    // argument fails.
    const uint cookie = reply.arguments().value(0).toUInt(&is_number);
    if (!is_number) return fail("el salvapantallas no devolvió el bloqueo");
    return std::unique_ptr<SleepBlock>(std::make_unique<ScreenSaverInhibitor>(cookie));
}

}  // namespace

// The second ask is made only when the first fails, so at most one block is held. The worst case
// is two timeouts, 300 + 300 = 600 ms, within the 1000 ms of ANSWER_WAIT. When both fail, the
// error carries both reasons.
Result<std::unique_ptr<SleepBlock>> block_sleep(const std::string& reason)
{
    const QString why = QString::fromStdString(reason);
    Result<std::unique_ptr<SleepBlock>> login = login_manager(why);
    if (login) return login;
    Result<std::unique_ptr<SleepBlock>> saver = screen_saver(why);
    if (saver) return saver;
    return fail("ni el gestor de sesiones (" + login.error() + ") ni el salvapantallas (" + saver.error() +
                ") lo permiten");
}

}  // namespace morvesk::desktop
