/*
 * Shows an image at a fixed logical size, scaled from a large source to the pixel ratio of its
 * screen. At a ratio of 1 a copy already drawn at that size is used and the source stays unloaded;
 * otherwise the source is loaded and scaled at once. Each paint compares the pixmap's ratio with
 * the widget's and rescales on a difference, loading the source then if need be.
 */
#include "ui/modern_ui/brand_image.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace morvesk::ui {

namespace {

// For "logo.png" and 48 this gives "logo-48.png" in the same folder.
QString shown_size_file(const QString& source_file, int side)
{
    const QFileInfo source(source_file);
    return source.dir().filePath(QStringLiteral("%1-%2.%3").arg(source.completeBaseName()).arg(side).arg(source.suffix()));
}

}  // namespace

BrandImage* BrandImage::make(const QString& source_file, int side, QWidget* parent)
{
    // At 125 % a side of 48 becomes 60 pixels, so the ready copy is passed over. The parent must
    // not be null.
    if (qRound(side * parent->devicePixelRatioF()) == side) {
        QPixmap ready(shown_size_file(source_file, side));
        // Only beside a readable source, which a change of scale needs.
        if (ready.size() == QSize(side, side) && QImageReader(source_file).canRead()) {
            auto* image = new BrandImage(source_file, {}, side, parent);
            image->setPixmap(ready);
            return image;
        }
    }
    QPixmap source(source_file);
    if (source.isNull())
        return nullptr;
    auto* image = new BrandImage(source_file, std::move(source), side, parent);
    image->scale_for(image->devicePixelRatioF());
    return image;
}

BrandImage::BrandImage(const QString& source_file, QPixmap source, int side, QWidget* parent)
    : QLabel(parent), source_file_(source_file), source_(std::move(source)), side_(side)
{
    setFixedSize(side, side);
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
    if (source_.isNull() && !source_.load(source_file_))
        return;  // gone since: the image shown stays
    const int pixels = qRound(side_ * ratio);
    QPixmap scaled = source_.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Keeps the logical size at side_ and makes the next paint's comparison match, so the rescale
    // is not repeated.
    scaled.setDevicePixelRatio(ratio);
    setPixmap(scaled);
}

}  // namespace morvesk::ui
