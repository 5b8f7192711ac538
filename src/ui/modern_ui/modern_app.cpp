#include "ui/modern_ui/modern_app.h"

#include <algorithm>
#include <utility>

#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "engine/storage/path_text.h"
#include "state/assets.h"
#include "ui/app/widget_style.h"
#include "ui/modern_ui/action_button.h"
#include "ui/modern_ui/pack.h"
#include "ui/modern_ui/progress_line.h"
#include "ui/modern_ui/surface.h"
#include "ui/modern_ui/theme.h"

namespace morvesk::ui {

ModernApp::ModernApp(QWidget* root, AppConfig config)
    : App(root, std::move(config)),
      brand_file(QString::fromStdString(utf8_from_path(state::asset_path("morvesk-logo.png"))))
{
}

QLabel* ModernApp::text(QWidget* parent, const QString& title, TextVar* variable, int size,
                        const QString& colour, bool bold)
{
    auto* label = new QLabel(title, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setFont(pixel_font(size, bold));
    set_text_colour(label, QColor(colour));
    // Room for the accents over capitals (Ó, Ú), which some faces draw above their own
    // ascent.
    label->setContentsMargins(0, 2, 0, 2);
    // Without a variable the label simply keeps title as a fixed caption.
    if (variable)
        variable->bind(label);
    return label;
}

QFrame* ModernApp::surface(QWidget* parent, const QString& fill)
{
    return new Surface(QColor(fill), QColor(LINE), 18, parent);
}

ActionButton* ModernApp::action(QWidget* parent, const QString& title,
                                std::function<void()> command, bool primary)
{
    // The values follow ButtonLook's member order: fill, hover, border. The primary look has an
    // empty border and so draws none; radius, font and text colour keep their defaults in both.
    ButtonLook look =
        primary ? ButtonLook{PURPLE, "#a367ff", {}} : ButtonLook{"#241b32", "#342545", "#443252"};
    auto* button = new ActionButton(title, std::move(look), parent);
    button->setFixedHeight(42);
    // command must hold a function, since calling an empty std::function throws. With this as
    // context, the connection ends with the app object.
    connect(button, &QPushButton::clicked, this, [command = std::move(command)] { command(); });
    return button;
}

namespace {

// At least 52 px, and wide enough for the longer of the key button's two labels with the
// button's padding and focus ring, so neither label is ever cut.
int reveal_width()
{
    const QFontMetrics metrics(pixel_font(13, false));
    const int text = std::max(metrics.horizontalAdvance(QStringLiteral("Ver")),
                              metrics.horizontalAdvance(QStringLiteral("Ocultar")));
    // Padding is 10 px and the focus border 2 px on each side, with 2 px to spare: a 50 px label
    // gives 50 + 20 + 4 + 2 = 76, while a 20 px one gives 46 and is raised to 52.
    return std::max(52, text + 2 * 10 + 2 * 2 + 2);
}

}  // namespace

QLineEdit* ModernApp::modern_field(QWidget* parent, const QString& title, TextVar& variable,
                                   bool secret)
{
    auto* column = qobject_cast<QBoxLayout*>(parent->layout());
    QLabel* caption = text(parent, title, nullptr, 11, MUTED, true);
    pack(column, caption, 0, 12, 5);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* entry = new QLineEdit(parent);
    entry->setFixedHeight(42);
    // The entry fills what the row leaves; its own minimum would widen the 246 px sidebar.
    entry->setMinimumWidth(40);
    entry->setStyleSheet(entry_css());
    variable.bind(entry);
    caption->setBuddy(entry);
    // Enter in any field starts a run, as the Start button does.
    connect(entry, &QLineEdit::returnPressed, this, &App::start_generation);
    row->addWidget(entry, 1);

    if (secret) {
        entry->setEchoMode(QLineEdit::Password);
        ButtonLook look{"transparent", "#2d1c40", {}, 9, 13, false, TEXT_COLOUR};
        auto* reveal = new ActionButton(QStringLiteral("Ver"), std::move(look), parent);
        reveal->setFixedSize(reveal_width(), 38);
        reveal_key_with(reveal, entry, QStringLiteral("Ver"));
        row->addWidget(reveal);
    }
    column->addLayout(row);
    return entry;
}

QString ModernApp::start_name() const
{
    return QStringLiteral("Iniciar generación");
}

// The ratio goes to both bars as it comes; each clamps it in set().
void ModernApp::draw_bars(double ratio)
{
    main_bar_->set(ratio);
    side_bar_->set(ratio);
}

}  // namespace morvesk::ui
