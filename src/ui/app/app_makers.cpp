#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/app/app.h"
#include "ui/app/widget_style.h"

namespace morvesk::ui {

namespace {

// The last colour, left empty here, makes a pressed button keep its normal text colour.
ButtonColors colors_of(ButtonKind kind)
{
    switch (kind) {
    case ButtonKind::primary:
        return {PALETTE.accent, PALETTE.accent_hover, "#ffffff", "#4b2874", {}};
    case ButtonKind::danger:
        return {PALETTE.danger_soft, "#4b1729", "#ffb6c5", PALETTE.danger_soft, {}};
    case ButtonKind::secondary:
        // Secondary shares the return below the switch, which also gives the function a result for
        // a value outside the enumerators.
        break;
    }
    return {PALETTE.panel_alt, "#261738", PALETTE.text, PALETTE.panel_alt, {}};
}

// U+2022 instead of the style's own mask character; the colours sit in the same sheet
// because a style sheet takes over the entry's painting.
QString entry_sheet()
{
    return QStringLiteral("QLineEdit { background: %1; color: %2; border: none;"
                          " selection-background-color: %3; selection-color: #ffffff;"
                          " lineedit-password-character: 8226; }")
        .arg(PALETTE.input, PALETTE.text, PALETTE.accent);
}

}  // namespace

void App::make_extra_boxes(QWidget* parent, const QFont& font, const QString& colour, const QString& accent,
                           const QString& border)
{
    const QString sheet = QStringLiteral("QCheckBox { color: %1; spacing: 8px; padding: 2px 0; }"
                                         "QCheckBox::indicator { width: 13px; height: 13px; border: 1px solid %3;"
                                         " border-radius: 4px; background: transparent; }"
                                         "QCheckBox::indicator:checked { background: %2; border-color: %2; }"
                                         "QCheckBox::indicator:focus { border-color: %2; }"
                                         "QCheckBox:disabled { color: %3; }")
                              .arg(colour, accent, border);
    // Shown in capitals, spoken in plain case.
    const auto make = [&](const char* name, const QString& caption, const QString& spoken, bool& value) {
        auto* box = new QCheckBox(caption, parent);
        box->setObjectName(QString::fromLatin1(name));
        box->setFont(font);
        box->setAccessibleName(spoken);
        box->setChecked(value);
        box->setCursor(Qt::PointingHandCursor);
        box->setStyleSheet(sheet);
        connect(box, &QCheckBox::toggled, this, [&value](bool checked) { value = checked; });
        return box;
    };
    wav_box = make("wav_box", QStringLiteral("TAMBIÉN EN WAV"), QStringLiteral("También en WAV"), wav_wanted);
    stems_box = make("stems_box", QStringLiteral("SEPARAR VOZ E INSTRUMENTAL"),
                     QStringLiteral("Separar voz e instrumental"), stems_wanted);
}

void App::reveal_key_with(QAbstractButton* toggle, QLineEdit* entry, const QString& reveal)
{
    toggle->setAccessibleName(QStringLiteral("Mostrar la API Key"));
    connect(toggle, &QAbstractButton::clicked, entry, [entry, toggle, reveal] {
        const bool masked = entry->echoMode() == QLineEdit::Password;
        entry->setEchoMode(masked ? QLineEdit::Normal : QLineEdit::Password);
        toggle->setText(masked ? QStringLiteral("Ocultar") : reveal);
        toggle->setAccessibleName(masked ? QStringLiteral("Ocultar la API Key") : QStringLiteral("Mostrar la API Key"));
    });
}

QLabel* App::label(QWidget* parent, const QString& text, TextVar* variable, int size,
                   const QString& colour, bool bold)
{
    auto* made = new QLabel(parent);
    made->setFont(ui_font(size, bold));
    set_text_colour(made, QColor(colour));
    made->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A bound variable takes precedence: `text` is then ignored.
    if (variable != nullptr) {
        variable->bind(made);
    } else {
        made->setText(text);
    }
    return made;
}

Card* App::card(QWidget* parent, const QString& background)
{
    return new Card(QColor(background), QColor(PALETTE.line), parent);
}

FlatButton* App::button(QWidget* parent, const QString& text, std::function<void()> command,
                        ButtonKind kind, int font_size, QMargins padding)
{
    auto* made = new FlatButton(text, colors_of(kind), padding, parent);
    made->setFont(ui_font(font_size, true));
    // `command` must hold a callable, because calling an empty std::function throws.
    connect(made, &QPushButton::clicked, this, [command = std::move(command)] { command(); });
    return made;
}

QLineEdit* App::entry_box(QWidget* parent, TextVar& variable, bool secret)
{
    Card* shell = new Card(QColor(PALETTE.input), QColor(PALETTE.line), parent);
    auto* row = new QHBoxLayout(shell);
    row->setSpacing(5);

    auto* entry = new QLineEdit(shell);
    entry->setStyleSheet(entry_sheet());
    entry->setFont(ui_font(10));
    entry->setFrame(false);
    variable.bind(entry);
    row->addWidget(entry, 1);
    // Enter in any field starts a run, as the Start button does.
    connect(entry, &QLineEdit::returnPressed, this, &App::start_generation);

    connect(qApp, &QApplication::focusChanged, shell, [shell, entry](QWidget*, QWidget* now) {
        shell->set_border(QColor(now == entry ? PALETTE.accent : PALETTE.line));
    });

    if (!secret) {
        row->setContentsMargins(11, 9, 5, 9);
        return entry;
    }
    // The toggle sits 3 px from the shell's edges; the entry keeps its 9 px above and
    // below through its own margins, so this box is as tall as the others.
    row->setContentsMargins(11, 3, 3, 3);
    entry->setTextMargins(0, 6, 0, 6);
    entry->setEchoMode(QLineEdit::Password);
    auto* toggle = new FlatButton(QStringLiteral("Mostrar"),
                                  {PALETTE.input, PALETTE.input, PALETTE.muted, PALETTE.input,
                                   PALETTE.text},
                                  QMargins(8, 4, 8, 4), shell);
    toggle->setFont(ui_font(8, true));
    toggle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    reveal_key_with(toggle, entry, QStringLiteral("Mostrar"));
    row->addWidget(toggle);
    return entry;
}

QWidget* App::field(QWidget* parent, const QString& title, TextVar& variable, bool secret,
                    int spacing_below)
{
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, spacing_below);
    column->setSpacing(6);
    QLabel* caption = label(block, title, nullptr, 8, PALETTE.muted, true);
    column->addWidget(caption);
    QLineEdit* entry = entry_box(block, variable, secret);
    caption->setBuddy(entry);
    column->addWidget(entry->parentWidget());
    return block;
}

// The parent must already have a QGridLayout, since the cast below is unchecked. The card goes
// into row 0 at `column`.
Card* App::stat_card(QWidget* parent, int column, TextVar& variable, const QString& title,
                     const QString& colour)
{
    Card* made = card(parent);
    auto* content = new QVBoxLayout(made);
    content->setContentsMargins(18, 16, 18, 16);
    content->setSpacing(6);
    content->addWidget(label(made, {}, &variable, 20, colour, true));
    content->addWidget(label(made, title, nullptr, 10, PALETTE.muted));
    // 7 px on each side that faces a neighbour, none at the outer edges.
    auto* grid = static_cast<QGridLayout*>(parent->layout());
    grid->setHorizontalSpacing(14);
    grid->addWidget(made, 0, column);
    return made;
}

}  // namespace morvesk::ui
