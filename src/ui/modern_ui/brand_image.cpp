#include "ui/modern_ui/brand_image.h"

namespace morvesk::ui {

BrandImage::BrandImage(const QPixmap& source, int side, QWidget* parent)
    : QLabel(parent), source_(source), side_(side)
{
    setFixedSize(side, side);
    scale_for(devicePixelRatioF());
}

void BrandImage::paintEvent(QPaintEvent* event)
{
    // Qt 6.4 sends no event when the ratio changes; the first paint after it sees it.
    if (const qreal ratio = devicePixelRatioF(); !qFuzzyCompare(pixmap().devicePixelRatio(), ratio))
        scale_for(ratio);
    QLabel::paintEvent(event);
}

void BrandImage::scale_for(qreal ratio)
{
    const int pixels = qRound(side_ * ratio);
    QPixmap scaled = source_.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    setPixmap(scaled);
}

}  // namespace morvesk::ui
