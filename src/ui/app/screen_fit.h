#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace morvesk::ui {

// Where a window goes on a screen's available area: its wanted size where that fits with
// its frame, else the area less the frame and a margin; its minimum never larger; the
// frame centred. Before the frame is known (empty margins) room is kept for a title bar.
struct ScreenFit {
    QRect geometry;  // of the client area, frame excluded
    QSize minimum;
};

ScreenFit fit_on_screen(QSize wanted, QSize minimum, const QRect& available, QMargins frame = {});

// Applies fit_on_screen to a top-level window not yet shown, on the screen it opens on,
// and again once it is shown and its frame measured, if the frame leaves the area: an X11
// window manager places the frame below the requested position, and title bars differ.
void fit_to_screen(QWidget& window);

}  // namespace morvesk::ui
