#include "ui/modern_ui/dark_title_bar.h"

#include <windows.h>
#include <dwmapi.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace morvesk::ui {

namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE, which older SDK headers do not name.
constexpr DWORD USE_IMMERSIVE_DARK_MODE = 20;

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
        ::DwmSetWindowAttribute(reinterpret_cast<HWND>(widget->internalWinId()), USE_IMMERSIVE_DARK_MODE, &dark,
                                sizeof dark);
        return false;
    }
};

}  // namespace

void use_dark_title_bars(QApplication& application)
{
    application.installEventFilter(new DarkTitleBars(&application));
}

}  // namespace morvesk::ui
