/*
 * Sets the logo on the given window and as the application's default window icon.
 */
#include "ui/app/window_icon.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QWidget>

namespace morvesk::ui {

void set_window_icon(QWidget& window, const QPixmap& logo)
{
    window.setWindowIcon(logo);
    QApplication::setWindowIcon(logo);
}

}  // namespace morvesk::ui
