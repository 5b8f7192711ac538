/*
 * Builds the text font and recolours single widgets through their own palettes.
 */
#include "ui/app/widget_style.h"

#include <QPalette>
#include <QWidget>

namespace morvesk::ui {

QFont ui_font(int points, bool bold)
{
    QFont font(QStringLiteral("Segoe UI"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

void set_text_colour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    // Labels draw with WindowText and entries with Text, so both roles are set.
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

void set_background(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    // Without this a child widget leaves its background unpainted and the Window colour does not
    // show.
    widget->setAutoFillBackground(true);
}

}  // namespace morvesk::ui
