// The modern window's layout: a scrollable sidebar and a scrollable main area.
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextOption>
#include <QVBoxLayout>

#include "ui/app/widget_style.h"
#include "ui/app/wrapped_text.h"
#include "ui/modern_ui/action_button.h"
#include "ui/modern_ui/brand_image.h"
#include "ui/modern_ui/modern_app.h"
#include "ui/modern_ui/pack.h"
#include "ui/modern_ui/progress_line.h"
#include "ui/modern_ui/theme.h"

namespace morvesk::ui {

namespace {

// A borderless scrolling frame holding an empty content frame of the given fill, which
// follows its width. The content is filled after it has been set: setWidget on a filled
// frame lays out the whole subtree once before show() lays it out again.
QScrollArea* scroll_frame(QWidget* parent, const char* name, const QColor& fill)
{
    // The area owns the content frame once it is set, and callers get it back through widget() to
    // fill it.
    auto* area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    // No bar shows for content wider than the area, so whatever goes inside has to wrap or keep
    // its minimum width small.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);  // an invisible Tab stop otherwise
    // Only the scroll bar has a style sheet: one on the window would send every widget of
    // it through the style sheet engine at start-up.
    area->verticalScrollBar()->setStyleSheet(scrollbar_css());
    auto* content = new QFrame;
    content->setObjectName(QLatin1String(name));
    set_background(content, fill);
    area->setWidget(content);
    return area;
}

}  // namespace

// Builds the whole window once, top down: the sidebar and the main area each make their cards, and
// the cards bind their labels to App's variables and hand App the widgets it drives later. Both
// areas must be built before draw_bars runs, because it uses the two progress lines without a null
// check.
void ModernApp::build_ui()
{
    // Comes before any text is made, since build_meter_card already measures a label's font during
    // the build.
    add_font_fallbacks();
    root->resize(1240, 820);
    root->setMinimumSize(1000, 700);
    set_background(root, QColor(BG));

    auto* grid = new QGridLayout(root);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // All extra width goes to the main area: the sidebar stays at 246 px, which leaves 754 px
    // beside it at the minimum window width of 1000.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);
    grid->addWidget(build_sidebar(), 0, 0);
    grid->addWidget(build_main_area(), 0, 1);

    // Has to come last: the log widget it is meant for exists only after build_main_area has run.
    write_log(QStringLiteral("Listo. Configura tus claves y pulsa Iniciar generación."));
}

QWidget* ModernApp::build_sidebar()
{
    auto* sidebar = scroll_frame(root, "sidebar_content", QColor(SIDE));
    sidebar->setFixedWidth(246);
    QWidget* content = sidebar->widget();
    auto* column = column_of(content);
    build_brand_row(column, content);
    pack(column, text(content, QStringLiteral("ESPACIO DE TRABAJO"), nullptr, 10, MUTED, true), 18);

    // A plain label drawn like a selected menu entry; nothing is connected to it.
    auto* workspace =
        text(content, QStringLiteral("♪    Generar música"), nullptr, 13, TEXT_COLOUR, true);
    workspace->setFixedHeight(43);
    workspace->setStyleSheet(QStringLiteral(
        "QLabel { background: #2b1844; border-radius: 10px; padding-left: 12px; }"));
    pack(column, workspace, 14, 10, 22);

    build_settings_card(column, content);
    build_meter_card(column, content);
    pack(column,
         text(content, QStringLiteral("v%1  ·  MORVESK").arg(APP_VERSION), nullptr, 11, MUTED), 18,
         8, 18);
    // Takes the height left over in a tall window, so the cards stay together at the top instead
    // of spreading out.
    column->addStretch(1);
    return sidebar;
}

void ModernApp::build_brand_row(QVBoxLayout* column, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(14, 24, 14, 24);
    row->setSpacing(10);
    // With the default brand file the ready copy looked for is "morvesk-logo-48.png". When the
    // image cannot be read, make returns null and the row holds the two names alone.
    if (BrandImage* image = BrandImage::make(brand_file, 48, parent)) {
        row->addWidget(image);
    }
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(
        text(parent, QStringLiteral("MORVESK · STUDIO"), nullptr, 10, "#c395ff", true));
    names->addWidget(text(parent, QStringLiteral("Music Generator"), nullptr, 16, TEXT_COLOUR, true));
    row->addLayout(names, 1);
    column->addLayout(row);
}

void ModernApp::build_settings_card(QVBoxLayout* column, QWidget* parent)
{
    auto* card = surface(parent);
    // The card needs its column before the fields are made: modern_field takes the layout from its
    // parent and adds the caption and the entry row there.
    auto* inside = column_of(card, 16, 16, 16, 16);
    pack(inside, text(card, QStringLiteral("Tu configuración"), nullptr, 16, TEXT_COLOUR, true));
    // What a screen reader says: the captions in plain case.
    modern_field(card, QStringLiteral("API KEY DE SUNO"), api_key, true)
        ->setAccessibleName(QStringLiteral("API Key de Suno"));
    modern_field(card, QStringLiteral("CANCIONES A GENERAR"), total)
        ->setAccessibleName(QStringLiteral("Canciones a generar"));
    // The limit of 20 is written both in the caption and in the spoken name, so the two texts have
    // to change together.
    modern_field(card, QStringLiteral("CANCIONES POR LOTE · MÁX. 20"), batch)
        ->setAccessibleName(QStringLiteral("Canciones por lote (máximo 20)"));
    auto* note =
        text(card, QStringLiteral("Las claves se guardan en este equipo."), nullptr, 10, MUTED);
    // Without wrapping, the label's minimum width would be the whole sentence on one line, more
    // than the sidebar has. The credits note below wraps for the same reason.
    note->setWordWrap(true);
    note->setMaximumWidth(195);
    pack(inside, note, 0, 12);
    // Makes wav_box and stems_box, so it must run before the two lines that place them.
    make_extra_boxes(card, pixel_font(10, true), TEXT_COLOUR, PURPLE, MUTED);
    pack(inside, wav_box, 0, 4);
    pack(inside, stems_box, 0, 4);
    auto* credits = text(card, EXTRAS_NOTE, nullptr, 10, MUTED);
    credits->setWordWrap(true);
    credits->setMaximumWidth(195);
    pack(inside, credits, 0, 15);
    pack(column, card, 14);
}

void ModernApp::build_meter_card(QVBoxLayout* column, QWidget* parent)
{
    auto* card = surface(parent, QStringLiteral("#20132f"));
    auto* inside = column_of(card);
    // The title is empty because the text comes from the bound variable; every label here that
    // shows a changing value is made this way.
    pack(inside, text(card, {}, &sidebar_percent, 32, "#d4b0ff", true), 18, 14);
    pack(inside, text(card, {}, &sidebar_count, 11, MUTED), 18);
    side_bar_ = new ProgressLine(7, QColor(PURPLE), QColor("#3a2550"), card);
    side_bar_->set(0);
    side_bar_->setAccessibleName(QStringLiteral("Progreso en el panel lateral"));
    // Two pointers to one bar: sidebar_bar is App's, while side_bar_ keeps the ProgressLine type
    // that draw_bars calls set on.
    sidebar_bar = side_bar_;
    pack(inside, side_bar_, 18, 12);
    // In the card's bottom margin, so that nothing moves when it fills or empties.
    auto* estimate = text(card, {}, &time_left, 10, MUTED);
    estimate->setObjectName(QStringLiteral("time_left"));
    estimate->setFixedHeight(18);
    // Room for the longest estimate (two-digit hours; digits are of one width) from the
    // start: in a face wider than the sidebar's other texts need, the first estimate would
    // widen the sidebar and move everything beside it.
    estimate->setMinimumWidth(
        estimate->fontMetrics().horizontalAdvance(QStringLiteral("Tiempo restante estimado: 99 h 59 min.")));
    pack(inside, estimate, 18);
    pack(column, card, 14, 18, 18);
}

QWidget* ModernApp::build_main_area()
{
    auto* area = scroll_frame(root, "main_content", QColor(BG));
    QWidget* content = area->widget();
    // The cards are added in the order they are built, so the calls below are also the order on
    // screen from top to bottom.
    auto* column = column_of(content, 26, 26, 26, 26);
    pack(column,
         text(content, QStringLiteral("GENERACIÓN DE MÚSICA"), nullptr, 10, "#b68ae8", true));
    pack(column,
         text(content, QStringLiteral("Tu próximo sonido empieza aquí"), nullptr, 28, TEXT_COLOUR,
              true),
         0, 6, 3);
    pack(column,
         text(content,
              QStringLiteral(
                  "Configura tu lote, elige una carpeta y deja que la música tome forma."),
              nullptr, 13, MUTED),
         0, 0, 23);
    build_controls_card(column, content);
    build_destination_card(column, content);
    build_counters(column, content);
    build_live_card(column, content);
    build_activity_card(column, content);
    return area;
}

void ModernApp::build_controls_card(QVBoxLayout* column, QWidget* parent)
{
    auto* card = surface(parent);
    auto* inside = column_of(card, 20, 18, 20, 18);
    pack(inside,
         text(card, QStringLiteral("Controles de generación"), nullptr, 15, TEXT_COLOUR, true));

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 14, 0, 0);
    row->setSpacing(0);
    // The caption comes from start_name, which also gives the spoken name below, so the two cannot
    // drift apart. Only this button is made with the primary look.
    auto* start_button = action(
        card, QStringLiteral("▶  ") + start_name(), [this] { start_generation(); }, true);
    start_button->setFixedWidth(185);
    auto* stop_button = action(card, QStringLiteral("■  Detener"), [this] { stop_generation(); });
    stop_button->setFixedWidth(105);
    // There is nothing to stop until a run begins; App changes the state later through the pointer
    // stored below.
    stop_button->setEnabled(false);
    auto* folder_button =
        action(card, QStringLiteral("Elegir carpeta"), [this] { select_folder(); });
    folder_button->setFixedWidth(125);
    // The spoken names leave out the ▶ and ■ signs, which a screen reader might read aloud.
    start_button->setAccessibleName(start_name());
    stop_button->setAccessibleName(QStringLiteral("Detener"));
    folder_button->setAccessibleName(QStringLiteral("Elegir carpeta"));
    row->addWidget(start_button);
    row->addSpacing(9);
    row->addWidget(stop_button);
    // Pushes the folder button to the right edge. The fixed parts take 185 + 9 + 105 + 125 = 424
    // px, and the stretch takes the rest of the row.
    row->addStretch(1);
    row->addWidget(folder_button);
    inside->addLayout(row);
    // App enables and recolours Start and Stop through these pointers. The folder button is not
    // kept, as nothing changes it after this.
    start = start_button;
    stop = stop_button;
    pack(column, card);
}

void ModernApp::build_destination_card(QVBoxLayout* column, QWidget* parent)
{
    auto* card = surface(parent, QStringLiteral("#191025"));
    auto* inside = column_of(card);
    pack(inside, text(card, QStringLiteral("CARPETA DE DESTINO"), nullptr, 10, "#ba91e5", true), 18,
         12, 2);
    auto* folder = new WrappedText(700, card);
    folder->setFont(pixel_font(12, false));
    // The same 2 px above and below that text() gives its labels; this one is not made by text(),
    // so its font, margins and colour are set by hand.
    folder->setContentsMargins(0, 2, 0, 2);
    set_text_colour(folder, QColor(TEXT_COLOUR));
    // Binding ties the label to the chosen folder, so select_folder needs no pointer to this
    // widget.
    output.bind(folder);
    pack(inside, folder, 18, 0, 13);
    pack(column, card, 0, 14, 20);
}

void ModernApp::build_counters(QVBoxLayout* column, QWidget* parent)
{
    struct Counter {
        TextVar* value;
        const char* title;
        const char* colour;
    };
    // The table is needed only while building: each label is bound to the variable itself, not to
    // the table's entry. The order here is the order from left to right.
    const Counter counters[] = {
        {&stat_total, "Solicitadas", "#e2caff"},
        {&stat_completed, "Completadas", "#6ae4b7"},
        {&stat_pending, "Pendientes", "#e2caff"},
        {&stat_batch, "Por lote", "#bda0eb"},
    };
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    // 6 px on each side facing a neighbour, none at the outer edges.
    grid->setHorizontalSpacing(12);
    // The 4 has to match the number of entries in the table: a larger number would read past its
    // end, a smaller one would leave counters out.
    for (int i = 0; i < 4; ++i) {
        auto* card = surface(parent);
        auto* inside = column_of(card);
        pack(inside, text(card, {}, counters[i].value, 29, counters[i].colour, true), 18, 16, 1);
        // The titles are plain char strings, decoded as UTF-8 so that an accent added to one would
        // show correctly.
        pack(inside, text(card, QString::fromUtf8(counters[i].title), nullptr, 12, MUTED), 18, 0,
             17);
        grid->addWidget(card, 0, i);
        // Equal stretch shares spare width evenly among the cards, whatever the length of their
        // numbers.
        grid->setColumnStretch(i, 1);
    }
    column->addLayout(grid);
}

void ModernApp::build_live_card(QVBoxLayout* column, QWidget* parent)
{
    auto* card = surface(parent);
    auto* inside = column_of(card, 22, 20, 22, 20);
    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    header->addWidget(text(card, QStringLiteral("PROCESO EN VIVO"), nullptr, 10, "#c395ff", true));
    // Keeps the heading at the left and the percentage at the right edge, however many digits it
    // has.
    header->addStretch(1);
    header->addWidget(text(card, {}, &live_percent, 28, "#c395ff", true));
    inside->addLayout(header);
    pack(inside, text(card, {}, &status, 18, TEXT_COLOUR, true), 0, 7, 5);
    main_bar_ = new ProgressLine(9, QColor(PURPLE), QColor("#302040"), card);
    main_bar_->set(0);
    main_bar_->setAccessibleName(QStringLiteral("Progreso de la generación"));
    // The same pairing as in the sidebar: `bar` is App's pointer, main_bar_ the typed one for
    // draw_bars, which gives both lines the same ratio.
    bar = main_bar_;
    pack(inside, main_bar_, 0, 14);
    pack(column, card, 0, 20, 20);
}

void ModernApp::build_activity_card(QVBoxLayout* column, QWidget* parent)
{
    auto* card = surface(parent);
    auto* inside = column_of(card);
    pack(inside, text(card, QStringLiteral("Actividad reciente"), nullptr, 15, TEXT_COLOUR, true), 20,
         17, 10);
    // The border is 2 px wide with or without focus, drawn in the background colour when idle, so
    // gaining focus changes only its colour and moves no text. The scroll bar rules are added
    // after arg() has run, so a percent sign in them is never taken for a placeholder.
    auto* log = new QPlainTextEdit(card);
    // In a low window the log keeps this height, and the main area scrolls instead.
    log->setMinimumHeight(180);
    log->setReadOnly(true);
    log->setTabChangesFocus(true);
    log->setFrameShape(QFrame::NoFrame);
    // Breaks even inside a word, so a long path or identifier without spaces still fits the width.
    log->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // A Tab stop: the border shows the keyboard is there, in the entries' accent.
    log->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #100b18; color: #cfc2df;"
                                      " border: 2px solid #100b18; border-radius: 12px;"
                                      " padding: 4px; %1 }"
                                      " QPlainTextEdit:focus { border-color: %2; }")
                           .arg(font_css(11, false, QStringLiteral("Consolas")), QString(PURPLE)) +
                       scrollbar_css());
    log->setAccessibleName(QStringLiteral("Registro de actividad"));
    // Hands the log to App; build_ui writes its first line only after this is set.
    log_widget = log;
    pack(inside, log, 14, 0, 14, 1);
    pack(column, card, 0, 0, 0, 1);
}

}  // namespace morvesk::ui
