#pragma once

#include <QColor>
#include <QFont>

class QWidget;

namespace morvesk::ui {

// The window's text face at a size in points; "Segoe UI" falls back to the system face.
QFont ui_font(int points, bool bold = false);
// Foreground of a widget's text, without touching the colours its children inherit.
void set_text_colour(QWidget* widget, const QColor& colour);
// A plain background painted by the widget itself.
void set_background(QWidget* widget, const QColor& colour);

}  // namespace morvesk::ui
