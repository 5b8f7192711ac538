// The desktop's notification service (org.freedesktop.Notifications) on the session bus.
#include "ui/desktop/notifier.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include <utility>

#include "ui/desktop/desktop_entry.h"
#include "ui/desktop/session_bus_courier.h"

namespace morvesk::desktop {
namespace {

constexpr int SERVER_DEFAULT_TIMEOUT = -1;

class NotificationService final : public Notifier {
public:
    void notify(const QString& title, const QString& body) override
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                           QStringLiteral("/org/freedesktop/Notifications"),
                                                           QStringLiteral("org.freedesktop.Notifications"),
                                                           QStringLiteral("Notify"));
        call << APP_NAME << uint(0) << DESKTOP_ENTRY << title << body << QStringList{}
             << QVariantMap{{QStringLiteral("desktop-entry"), DESKTOP_ENTRY}} << SERVER_DEFAULT_TIMEOUT;
        // Sent without waiting: a missing service is an error reply nobody needs to read.
        send_on_session_bus(std::move(call));
    }
};

}  // namespace

std::unique_ptr<Notifier> make_notifier(const QIcon&)
{
    return std::make_unique<NotificationService>();
}

}  // namespace morvesk::desktop
