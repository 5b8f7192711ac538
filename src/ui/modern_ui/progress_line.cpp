/*
 * Paints a horizontal bar whose filled part is ratio_ of its width. The setter stores the fraction
 * and asks for a repaint, and painting only reads it.
 */
#include "ui/modern_ui/progress_line.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

#include "ui/app/accessible_progress.h"

namespace morvesk::ui {

ProgressLine::ProgressLine(int height, const QColor& fill, const QColor& trough, QWidget* parent)
    : QWidget(parent), fill_(fill), trough_(trough)
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgressLine::set(double ratio)
{
    ratio_ = std::clamp(ratio, 0.0, 1.0);
    update();
    announce_progress(this);
}

void ProgressLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = height() / 2.0;
    QPainterPath trough;
    trough.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(trough, trough_);
    if (ratio_ <= 0.0)
        return;
    // Clipping to the trough keeps the ends round even for a sliver of progress.
    painter.setClipPath(trough);
    QPainterPath filled;
    // At a ratio of 0.25 a 200 px wide bar gets a 50 px fill. Its width is taken at each paint, so
    // a resized bar keeps its proportion.
    filled.addRoundedRect(QRectF(0, 0, width() * ratio_, height()), radius, radius);
    painter.fillPath(filled, fill_);
}

}  // namespace morvesk::ui
