#include "ui/app/progress_canvas.h"

#include <algorithm>

#include <QPainter>

#include "ui/app/accessible_progress.h"
#include "ui/app/palette.h"

namespace morvesk::ui {

ProgressCanvas::ProgressCanvas(int height, const QColor& background, QWidget* parent)
    : QWidget(parent), background_(background)
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgressCanvas::set_ratio(double ratio)
{
    ratio_ = ratio;
    update();
    announce_progress(this);
}

int ProgressCanvas::fill_width() const
{
    return static_cast<int>(std::max(width(), 1) * ratio_);
}

void ProgressCanvas::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    // Painted with a fractional edge: 101 px at 0.5 fills 50.5, where fill_width() reports 50.
    painter.fillRect(QRectF(0, 0, std::max(width(), 1) * ratio_, height()), QColor(PALETTE.accent));
}

}  // namespace morvesk::ui
