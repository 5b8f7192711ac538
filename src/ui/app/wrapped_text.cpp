/*
 * Draws a label's text itself, using one layout routine for both measuring and painting, so the
 * height reported matches the lines drawn. sizeHint offers a preferred width and heightForWidth
 * gives the height at a width being tried; paintEvent then lays the text out afresh at the actual
 * width. No layout is kept between calls.
 */
#include "ui/app/wrapped_text.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QTextLayout>

namespace morvesk::ui {

WrappedText::WrappedText(int wrap_width, QWidget* parent)
    : QLabel(parent), wrap_width_(wrap_width)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappedText::line_width(int width) const
{
    const QMargins margins = contentsMargins();
    // With a wrap width of 300 and side margins of 10, a width of 500 gives 300, 200 gives 180,
    // and 15 gives 1 rather than a negative line.
    return std::max(1, std::min(width - margins.left() - margins.right(), wrap_width_));
}

int WrappedText::lay_out(QTextLayout& layout, int width) const
{
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFont(font());
    layout.setText(text());
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    // An empty text still takes one line, so the card does not collapse.
    return std::max(static_cast<int>(std::ceil(y)), fontMetrics().height());
}

int WrappedText::heightForWidth(int width) const
{
    QTextLayout layout;
    const QMargins margins = contentsMargins();
    return lay_out(layout, line_width(width)) + margins.top() + margins.bottom();
}

QSize WrappedText::sizeHint() const
{
    const QMargins margins = contentsMargins();
    // The advance is a whole number while the layout measures in fractions; the extra pixel keeps
    // a text that just fits from wrapping.
    const int natural = fontMetrics().horizontalAdvance(text()) + 1;
    const int width = std::min(natural, wrap_width_) + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize WrappedText::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    return {fontMetrics().averageCharWidth() * 4 + margins.left() + margins.right(),
            fontMetrics().height() + margins.top() + margins.bottom()};
}

void WrappedText::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    QTextLayout layout;
    const int height = lay_out(layout, line_width(width()));
    // Centred in a row taller than the text, like the labels beside it.
    const QRect area = contentsRect();
    // In 40 pixels of room a 20-pixel text starts 10 down; one taller than the room starts at the
    // top, not above it.
    layout.draw(&painter, QPointF(area.left(), area.top() + std::max(0, (area.height() - height) / 2)));
}

}  // namespace morvesk::ui
