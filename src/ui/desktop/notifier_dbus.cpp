// The desktop's notification service (org.freedesktop.Notifications) on the session bus.
#include "ui/desktop/notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <utility>

#include "ui/desktop/desktop_entry.h"
#include "ui/desktop/session_bus_courier.h"

namespace morvesk::desktop {
namespace {

constexpr int SERVER_DEFAULT_TIMEOUT = -1;
const QString ACTION_KEY = QStringLiteral("io.github.morvesk.open");

// Hears the service say which action of a notification was chosen.
class ActionListener : public QObject {
    Q_OBJECT
public:
    std::function<void()> act;

public slots:
    void action_invoked(uint /*id*/, const QString& key)
    {
        // The key is ours alone, so another program's notification never runs it.
        if ((key == ACTION_KEY || key == QStringLiteral("default")) && act) act();
    }
};

class NotificationService final : public Notifier {
public:
    void notify(const QString& title, const QString& body) override { send(title, body, {}); }

    void notify(const QString& title, const QString& body, const QString& action, std::function<void()> act) override
    {
        listener_.act = std::move(act);
        if (!listening_) {
            // Asynchronous: the match rule goes out without waiting for the bus.
            listening_ = QDBusConnection::sessionBus().connect(
                QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
                QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"), &listener_,
                SLOT(action_invoked(uint, QString)));
        }
        send(title, body, {ACTION_KEY, action});
    }

private:
    void send(const QString& title, const QString& body, const QStringList& actions)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                           QStringLiteral("/org/freedesktop/Notifications"),
                                                           QStringLiteral("org.freedesktop.Notifications"),
                                                           QStringLiteral("Notify"));
        call << APP_NAME << uint(0) << DESKTOP_ENTRY << title << body << actions
             << QVariantMap{{QStringLiteral("desktop-entry"), DESKTOP_ENTRY}} << SERVER_DEFAULT_TIMEOUT;
        // Sent without waiting: a missing service is an error reply nobody needs to read.
        send_on_session_bus(std::move(call));
    }

    ActionListener listener_;
    bool listening_ = false;
};

}  // namespace

std::unique_ptr<Notifier> make_notifier(const QIcon&)
{
    return std::make_unique<NotificationService>();
}

}  // namespace morvesk::desktop

#include "notifier_dbus.moc"
