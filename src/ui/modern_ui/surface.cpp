#include "ui/modern_ui/surface.h"

#include <QPainter>
#include <QPen>

namespace morvesk::ui {

Surface::Surface(const QColor& fill, const QColor& border, int radius, QWidget* parent)
    : QFrame(parent), fill_(fill), border_(border), radius_(radius)
{
}

void Surface::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border_, 1));
    painter.setBrush(fill_);
    // Half a pixel in, so the 1 px border lies on whole pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
}

}  // namespace morvesk::ui
