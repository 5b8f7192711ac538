// A message from a tray icon shown for it; Windows 10 and 11 show it as a toast.
#include "ui/desktop/notifier.h"

#include <QImage>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

#include <windows.h>

#include "ui/desktop/tray_icon_windows.h"

namespace morvesk::desktop {
namespace {

// Long enough for the toast to be read; the icon is not wanted in the tray after it.
constexpr int ICON_SHOWN_MS = 60'000;

class TrayMessage final : public Notifier {
public:
    explicit TrayMessage(const QIcon& icon) : tray_(tray_icon(icon))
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

QIcon tray_icon(const QIcon& window_icon)
{
    if (!window_icon.isNull()) return window_icon;
    QIcon icon;
    // The tray's small size and twice it, for screens scaled up.
    const int small = ::GetSystemMetrics(SM_CXSMICON);
    for (const int side : {small, 2 * small}) {
        const HICON loaded = static_cast<HICON>(
            ::LoadImageW(::GetModuleHandleW(nullptr), L"IDI_ICON1", IMAGE_ICON, side, side, LR_DEFAULTCOLOR));
        if (loaded == nullptr) continue;
        icon.addPixmap(QPixmap::fromImage(QImage::fromHICON(loaded)));
        ::DestroyIcon(loaded);
    }
    return icon;
}

std::unique_ptr<Notifier> make_notifier(const QIcon& icon)
{
    return std::make_unique<TrayMessage>(icon);
}

}  // namespace morvesk::desktop
