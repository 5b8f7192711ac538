#pragma once

class QPixmap;
class QWidget;

namespace morvesk::ui {

// Makes the logo the icon of the window and of every window opened later, where the
// system has no better one of its own.
void set_window_icon(QWidget& window, const QPixmap& logo);

}  // namespace morvesk::ui
