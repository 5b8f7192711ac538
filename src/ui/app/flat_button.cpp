/*
 * Draws the button itself, from a current background that hover, leaving and config() change and a
 * text colour chosen at each paint. A repaint is requested only when the background differs.
 */
#include "ui/app/flat_button.h"

#include <utility>

#include <QPainter>
#include <QPen>

namespace morvesk::ui {

namespace {
constexpr char DISABLED_TEXT[] = "#71637c";
// Light enough to show on the accent fill as well as on the dark ones.
constexpr char FOCUS_RING[] = "#fffaff";
}

// `background_` copies from the member, as the parameter has been moved from by then; this relies
// on `colors_` being declared before it.
FlatButton::FlatButton(const QString& text, ButtonColors colors, QMargins padding, QWidget* parent)
    : ConfigButton(text, parent), colors_(std::move(colors)), padding_(padding),
      background_(colors_.normal)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
}

void FlatButton::config(bool enabled, const QString& bg)
{
    setEnabled(enabled);
    if (!enabled) {
        // Kept so that the pointer leaving a disabled button restores this colour. When enabling,
        // `bg` lasts only until the next hover or leave.
        colors_.disabled = bg;
    }
    show_background(bg);
}

void FlatButton::show_background(const QString& colour)
{
    if (colour != background_) {
        background_ = colour;
        update();
    }
}

QSize FlatButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Text of 40 by 12 px with a padding of 8, 4, 8, 4 gives 56 by 20.
    return QSize(metrics.horizontalAdvance(text()), metrics.height())
           .grownBy(padding_);
}

void FlatButton::enterEvent(QEnterEvent* event)
{
    if (isEnabled()) {
        show_background(colors_.hover);
    }
    ConfigButton::enterEvent(event);
}

void FlatButton::leaveEvent(QEvent* event)
{
    show_background(isEnabled() ? colors_.normal : colors_.disabled);
    ConfigButton::leaveEvent(event);
}

void FlatButton::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const bool pressed = isDown() && isEnabled();
    painter.fillRect(rect(), QColor(pressed ? colors_.hover : background_));
    QString text_colour = colors_.text;
    if (!isEnabled()) {
        text_colour = DISABLED_TEXT;
    } else if (pressed && !colors_.pressed_text.isEmpty()) {
        text_colour = colors_.pressed_text;
    }
    painter.setPen(QColor(text_colour));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) {
        painter.setPen(QPen(QColor(FOCUS_RING), 2));
        // The 2 px pen is centred on its line, so an inset of 1 px keeps the whole ring inside the
        // button.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

}  // namespace morvesk::ui
