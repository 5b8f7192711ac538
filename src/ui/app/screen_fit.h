#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace morvesk::ui {

// Where a window goes on a screen's available area: its wanted size where that fits,
// else the area less a margin; its minimum never larger; centred.
struct ScreenFit {
    QRect geometry;  // of the client area, title bar excluded
    QSize minimum;
};

ScreenFit fit_on_screen(QSize wanted, QSize minimum, const QRect& available);

// Applies fit_on_screen to a top-level window not yet shown, on the screen it opens on.
void fit_to_screen(QWidget& window);

}  // namespace morvesk::ui
