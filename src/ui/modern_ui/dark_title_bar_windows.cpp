#include "ui/modern_ui/dark_title_bar.h"

#include <windows.h>
#include <dwmapi.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace morvesk::ui {

namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE, which older SDK headers do not name; Windows 10 1809 to
// 1909 knew it by the number before.
constexpr DWORD USE_IMMERSIVE_DARK_MODE = 20;
constexpr DWORD USE_IMMERSIVE_DARK_MODE_BEFORE_2004 = 19;

// Each window, a message box as much as the main one, as it gets its system window.
class DarkTitleBars : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::WinIdChange) return false;
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || !widget->isWindow() || widget->internalWinId() == 0) return false;
        const BOOL dark = TRUE;
        // Earlier Windows refuses the attribute and keeps its light bar: nothing else to do.
        const auto window = reinterpret_cast<HWND>(widget->internalWinId());
        if (FAILED(::DwmSetWindowAttribute(window, USE_IMMERSIVE_DARK_MODE, &dark, sizeof dark)))
            ::DwmSetWindowAttribute(window, USE_IMMERSIVE_DARK_MODE_BEFORE_2004, &dark, sizeof dark);
        return false;
    }
};

}  // namespace

void use_dark_title_bars(QApplication& application)
{
    application.installEventFilter(new DarkTitleBars(&application));
}

}  // namespace morvesk::ui
