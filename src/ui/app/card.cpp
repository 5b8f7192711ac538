/*
 * Paints a filled rectangle with a thin border, and repaints only when the border colour really
 * changes.
 */
#include "ui/app/card.h"

#include <QPainter>

namespace morvesk::ui {

Card::Card(const QColor& background, const QColor& border, QWidget* parent)
    : QFrame(parent), background_(background), border_(border)
{
}

void Card::set_border(const QColor& colour)
{
    if (colour != border_) {
        border_ = colour;
        update();
    }
}

void Card::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    painter.setPen(border_);
    // The outline of a 100 px wide card ends at pixel 99.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace morvesk::ui
