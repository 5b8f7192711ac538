/*
 * Turns a ButtonLook into one Qt style sheet for the whole button. Both the constructor and
 * config() finish with restyle(), which rebuilds the sheet from look_, so a changed field shows
 * only after that call.
 */
#include "ui/modern_ui/action_button.h"

#include <utility>

#include "ui/modern_ui/theme.h"

namespace morvesk::ui {

ActionButton::ActionButton(const QString& title, ButtonLook look, QWidget* parent)
    : ConfigButton(title, parent), look_(std::move(look))
{
    setCursor(Qt::PointingHandCursor);
    restyle();
}

void ActionButton::config(bool enabled, const QString& bg)
{
    setEnabled(enabled);
    look_.fill = bg;
    restyle();
}

// The markers are filled in three rounds, lowest numbers first: %1 to %3 are strings, %4 is the
// integer radius, which needs its own arg(), and %5 to %8 are strings again.
void ActionButton::restyle()
{
    const QString border = look_.border.isEmpty()
                               ? QStringLiteral("none")
                               : QStringLiteral("1px solid %1").arg(look_.border);
    // Hover only while enabled: a disabled button shows its fill, whatever it is.
    setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: %3;"
                       " border-radius: %4px; padding: 0 10px; %5 }"
                       "QPushButton:hover:enabled, QPushButton:pressed { background: %6; }"
                       "QPushButton:disabled { color: %7; }"
                       "QPushButton:focus { border: 2px solid %8; }")
            .arg(look_.fill, look_.text, border)
            .arg(look_.radius)
            .arg(font_css(look_.font_size, look_.bold), look_.hover, DISABLED_TEXT, FOCUS_RING));
}

}  // namespace morvesk::ui
