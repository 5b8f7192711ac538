/*
 * Turns shared colours and font names into what Qt takes: style sheet text, a QFont, font
 * substitutions and a palette. The sheet builders only return strings, while the substitutions and
 * the dark palette act on the whole application. The entry sheet takes its font from font_css, so
 * its size is in pixels too.
 */
#include "ui/modern_ui/theme.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QStyleFactory>

#include "ui/modern_ui/modern_colors.h"

namespace morvesk::ui {

QString font_css(int size, bool bold, const QString& family)
{
    // Each arg() fills the lowest marker left, so the calls must keep the order %1, %2, %3. The
    // closing semicolon lets entry_css put another declaration straight after the result.
    return QStringLiteral("font-family: \"%1\"; font-size: %2px; font-weight: %3;")
        .arg(family)
        .arg(size)
        .arg(bold ? QStringLiteral("bold") : QStringLiteral("normal"));
}

QFont pixel_font(int size, bool bold, const QString& family)
{
    QFont font(family);
    font.setPixelSize(size);
    font.setBold(bold);
    return font;
}

QString entry_css()
{
    // A single arg() call fills every marker; %3 serves twice, for the selection and the focused
    // border. 8226 is the decimal code of the bullet, U+2022.
    return QStringLiteral("QLineEdit { background: #0e0a16; border: 1px solid %1; border-radius: 10px;"
                          " color: %2; padding: 0 10px; selection-background-color: %3; %4"
                          " lineedit-password-character: 8226; }"
                          "QLineEdit:focus { border-color: %3; }")
        .arg(LINE, TEXT_COLOUR, PURPLE, font_css(12, false));
}

void add_font_fallbacks()
{
    // Substitutes are tried in the order given here.
    QFont::insertSubstitutions(QStringLiteral("Segoe UI"),
                               {QStringLiteral("Noto Sans"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("DejaVu Sans Condensed")});
    QFont::insertSubstitutions(QStringLiteral("Consolas"),
                               {QStringLiteral("Noto Sans Mono"), QStringLiteral("Liberation Mono"),
                                QStringLiteral("DejaVu Sans Mono")});
}

QString scrollbar_css()
{
    // A 12 px bar less 2 px of margin on both sides leaves an 8 px handle, which a 4 px radius
    // rounds fully.
    return QStringLiteral(
               "QScrollBar:vertical { background: transparent; width: 12px; margin: 2px; }"
               "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: "
               "32px; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: "
               "transparent; }")
        .arg(LINE);
}

void apply_dark_appearance(QApplication& application)
{
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QPalette dark;
    const QColor text(TEXT_COLOUR);
    const QColor disabled(DISABLED_TEXT);
    dark.setColor(QPalette::Window, QColor(BG));
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, QColor("#0e0a16"));
    dark.setColor(QPalette::AlternateBase, QColor(CARD));
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, QColor("#241b32"));
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::BrightText, Qt::white);
    dark.setColor(QPalette::Highlight, QColor(PURPLE));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::ToolTipBase, QColor(CARD));
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::PlaceholderText, QColor(MUTED));
    dark.setColor(QPalette::Link, QColor("#c395ff"));
    dark.setColor(QPalette::Mid, QColor(LINE));
    dark.setColor(QPalette::Dark, QColor(SIDE));
    // Must follow the calls above: setColor without a group writes all colour groups and would
    // overwrite the disabled colour.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, disabled);
    application.setPalette(dark);
}

}  // namespace morvesk::ui
