// A message from a tray icon shown for it; Windows 10 and 11 show it as a toast.
#include "ui/desktop/notifier.h"

#include <QSystemTrayIcon>
#include <QTimer>

namespace morvesk::desktop {
namespace {

// Long enough for the toast to be read; the icon is not wanted in the tray after it.
constexpr int ICON_SHOWN_MS = 60'000;

class TrayMessage final : public Notifier {
public:
    explicit TrayMessage(const QIcon& icon) : tray_(icon)
    {
        tray_.setToolTip(QStringLiteral("Morvesk Music Generator"));
        hide_.setSingleShot(true);
        QObject::connect(&hide_, &QTimer::timeout, &tray_, &QSystemTrayIcon::hide);
        QObject::connect(&tray_, &QSystemTrayIcon::messageClicked, &tray_, &QSystemTrayIcon::hide);
        QObject::connect(&tray_, &QSystemTrayIcon::messageClicked, &tray_, [this] {
            if (act_) act_();
        });
    }

    void notify(const QString& title, const QString& body) override
    {
        act_ = nullptr;
        show(title, body);
    }

    // A toast has no button of ours: clicking the message is the action.
    void notify(const QString& title, const QString& body, const QString& /*action*/,
                std::function<void()> act) override
    {
        act_ = std::move(act);
        show(title, body);
    }

private:
    void show(const QString& title, const QString& body)
    {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
        tray_.show();
        tray_.showMessage(title, body, QSystemTrayIcon::Information);
        hide_.start(ICON_SHOWN_MS);
    }

    QSystemTrayIcon tray_;
    QTimer hide_;
    std::function<void()> act_;
};

}  // namespace

std::unique_ptr<Notifier> make_notifier(const QIcon& icon)
{
    return std::make_unique<TrayMessage>(icon);
}

}  // namespace morvesk::desktop
