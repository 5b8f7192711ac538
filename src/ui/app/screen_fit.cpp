#include "ui/app/screen_fit.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace morvesk::ui {

namespace {

// Room kept around the window: its frame, and a little of the desktop showing.
constexpr int SIDE_MARGIN = 16;
constexpr int TITLE_BAR = 40;  // covers a title bar at 150 % with room to spare

}  // namespace

ScreenFit fit_on_screen(QSize wanted, QSize minimum, const QRect& available)
{
    const QRect room = available.adjusted(SIDE_MARGIN, SIDE_MARGIN + TITLE_BAR, -SIDE_MARGIN,
                                          -SIDE_MARGIN);
    const QSize size = wanted.boundedTo(room.size());
    return {QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, room),
            minimum.boundedTo(room.size())};
}

void fit_to_screen(QWidget& window)
{
    // Windows opens a new window on the monitor that holds the pointer.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr)
        screen = window.screen();
    if (screen == nullptr)
        return;
    const ScreenFit fit =
        fit_on_screen(window.size(), window.minimumSize(), screen->availableGeometry());
    window.setMinimumSize(fit.minimum);
    window.setGeometry(fit.geometry);
}

}  // namespace morvesk::ui
