/*
 * Lays out the base window: a sidebar of fixed width with the fields, beside a scrolling column
 * with the toolbar, destination, counters, live status and log. build_ui makes the two halves, and
 * building them fills the widget pointers that the rest of App uses to switch the buttons, move
 * the bars and append to the log. Text that changes goes through the App's TextVar members, handed
 * to the labels and entries here, so App keeps no pointer to those labels. The App constructor has
 * to run first, since it loads the logo shown in the sidebar.
 */
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/app/app.h"
#include "ui/app/progress_canvas.h"
#include "ui/app/wheel_scroller.h"
#include "ui/app/widget_style.h"
#include "ui/app/wrapped_text.h"

namespace morvesk::ui {

namespace {

// The 25 px margins on both sides leave at most 250 px of this for the sidebar's cards.
constexpr int SIDEBAR_WIDTH = 300;
// Sets the least height of the log view in text lines; it does not limit how many lines the log
// keeps.
constexpr int LOG_LINES = 8;
constexpr int DESTINATION_WRAP = 650;

// Installs the layout on `widget` through the constructor, so call it once per widget and not on
// one that already has a layout: Qt refuses a second. Spacing is zero because the callers write
// their gaps with addSpacing, which lets neighbouring gaps differ.
QVBoxLayout* column_in(QWidget* widget, int sideways, int vertical)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(sideways, vertical, sideways, vertical);
    layout->setSpacing(0);
    return layout;
}

// The row has no parent yet: the caller passes it to addLayout, and the outer layout then owns it.
QHBoxLayout* row_without_margins()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    return row;
}

// Makes the read-only log; the caller places it and stores it in `log_widget`. The order of some
// calls matters: the interaction flags come after setReadOnly, and the height is measured after
// the font is set.
QPlainTextEdit* make_log_view(QWidget* parent)
{
    auto* view = new QPlainTextEdit(parent);
    QFont font(QStringLiteral("Cascadia Mono"));
    font.setStyleHint(QFont::Monospace);
    // Replaces the family named above with a list: Qt takes the system's fixed-width font when the
    // first family is not installed, so the time stamps still line up.
    font.setFamilies({QStringLiteral("Cascadia Mono"),
                      QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    font.setPointSize(9);
    view->setFont(font);
    view->setFrameShape(QFrame::NoFrame);
    view->setReadOnly(true);
    // Without this the view could keep the Tab key, and a keyboard user could not move on from it.
    view->setTabChangesFocus(true);
    // Must follow setReadOnly, which sets these flags itself. The keyboard flag lets the text be
    // selected and copied without a mouse.
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Thousands of lines per run: no undo history, and wrapping at word boundaries.
    view->setUndoRedoEnabled(false);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, QColor("#08050e"));
    palette.setColor(QPalette::Text, QColor("#e5d8ee"));
    palette.setColor(QPalette::Highlight, QColor(PALETTE.accent));
    palette.setColor(QPalette::HighlightedText, QColor("#ffffff"));
    view->setPalette(palette);
    // A Tab stop: the accent border shows the keyboard is there, as on the entries.
    view->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 2px solid #08050e; }"
                                       " QPlainTextEdit:focus { border-color: %1; }")
                            .arg(PALETTE.accent));
    // Eight lines plus the document's margin above and below: with a line spacing of 15 px and a
    // margin of 4 px, 8 * 15 + 2 * 4 = 128 px. It is a minimum, so the view still grows with the
    // window.
    view->setMinimumHeight(LOG_LINES * view->fontMetrics().lineSpacing() +
                           2 * static_cast<int>(view->document()->documentMargin()));
    return view;
}

}  // namespace

// Called once, from setup(), as it installs the layout of `root`. The sidebar is made before the
// main column, so its fields also come first in the default Tab order.
void App::build_ui()
{
    auto* shell = new QWidget(root);
    set_background(shell, QColor(PALETTE.bg));
    auto* root_layout = new QVBoxLayout(root);
    root_layout->setContentsMargins(0, 0, 0, 0);
    root_layout->addWidget(shell);

    auto* columns = new QHBoxLayout(shell);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(build_sidebar(shell));
    // The stretch of 1 gives this column all the width the fixed sidebar does not take.
    columns->addWidget(build_main(shell), 1);

    // Has to come after build_main, which sets `log_widget`; write_log uses that pointer without
    // checking it.
    write_log(QStringLiteral("Listo. Configura tu API Key y pulsa Iniciar."));
}

// Builds the left column from top to bottom: brand, progress, settings, version. On the way it
// sets `sidebar_bar` and, through make_extra_boxes, the two check boxes.
QWidget* App::build_sidebar(QWidget* parent)
{
    Card* sidebar = new Card(QColor(PALETTE.sidebar), QColor(PALETTE.line_soft), parent);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(SIDEBAR_WIDTH);
    // Everything in the sidebar keeps 25 px from its sides.
    auto* content = column_in(sidebar, 25, 0);

    auto* brand = new QWidget(sidebar);
    brand->setObjectName(QStringLiteral("brand_row"));
    auto* brand_row = new QHBoxLayout(brand);
    brand_row->setContentsMargins(0, 25, 0, 20);
    brand_row->setSpacing(14);
    // When the image could not be loaded the row simply starts with the texts, with no empty gap
    // in its place.
    if (!logo_image.isNull()) {
        auto* icon = new QLabel(brand);
        icon->setPixmap(logo_image);
        brand_row->addWidget(icon);
    }
    auto* brand_texts = new QVBoxLayout;
    brand_texts->setSpacing(4);
    brand_texts->addWidget(label(brand, QStringLiteral("MORVESK · STUDIO"), nullptr, 9, "#c084fc", true));
    brand_texts->addWidget(label(brand, QStringLiteral("Music Generator"), nullptr, 14, PALETTE.text, true));
    brand_row->addLayout(brand_texts, 1);
    content->addWidget(brand);

    Card* progress = card(sidebar, "#211235");
    auto* progress_column = column_in(progress, 18, 16);
    // Drops the 16 px bottom margin just set; the estimate label added last is 16 px high and
    // takes its place, so the card keeps its height. Change the two numbers together.
    progress_column->setContentsMargins(18, 16, 18, 0);
    auto* numbers = row_without_margins();
    numbers->addWidget(label(progress, {}, &sidebar_percent, 25, "#d8b4fe", true), 0, Qt::AlignBottom);
    numbers->addStretch(1);
    QLabel* count = label(progress, {}, &sidebar_count, 9, PALETTE.muted);
    count->setContentsMargins(0, 16, 0, 0);
    numbers->addWidget(count, 0, Qt::AlignBottom);
    progress_column->addLayout(numbers);
    progress_column->addSpacing(13);
    // Kept as a plain QWidget pointer. draw_bars casts it back to ProgressCanvas and skips a
    // widget of another type, so a replacement must stay a ProgressCanvas to show progress.
    sidebar_bar = new ProgressCanvas(10, QColor("#3a2058"), progress);
    sidebar_bar->setAccessibleName(QStringLiteral("Progreso en el panel lateral"));
    progress_column->addWidget(sidebar_bar);
    // In the card's bottom margin, so that nothing moves when it fills or empties.
    QLabel* estimate = label(progress, {}, &time_left, 8, PALETTE.muted);
    estimate->setObjectName(QStringLiteral("time_left"));
    // A fixed height keeps the space taken while `time_left` is empty, as it is between runs.
    estimate->setFixedHeight(16);
    progress_column->addWidget(estimate);
    content->addSpacing(8);
    content->addWidget(progress);
    content->addSpacing(16);

    Card* settings = card(sidebar, "#1d102e");
    auto* settings_column = column_in(settings, 17, 17);
    QLabel* heading = label(settings, QStringLiteral("Configuración"), nullptr, 12, PALETTE.text, true);
    heading->setContentsMargins(0, 0, 0, 14);
    settings_column->addWidget(heading);
    // One row per entry. `variable` refers to the App's own member, so what is typed is what
    // start_generation reads. `below` is the gap under the block: 13 px between entries and 0
    // after the last, where the 12 px spacing after the loop takes over.
    const struct {
        const char* name;
        QString title;
        QString spoken;  // what a screen reader says: the caption in plain case
        TextVar& variable;
        bool secret;
        int below;
    } fields[] = {
        {"api_key_entry", QStringLiteral("API KEY DE SUNO"), QStringLiteral("API Key de Suno"), api_key, true, 13},
        {"total_entry", QStringLiteral("TOTAL DE CANCIONES"), QStringLiteral("Total de canciones"), total, false, 13},
        {"batch_entry", QStringLiteral("CANCIONES POR LOTE · MÁX. 20"), QStringLiteral("Canciones por lote (máximo 20)"),
         batch, false, 0},
    };
    for (const auto& made : fields) {
        QWidget* block = field(settings, made.title, made.variable, made.secret, made.below);
        // field() returns the whole block, and the entry sits deeper, inside its bordered shell;
        // findChild searches all levels. This counts on the block holding exactly one QLineEdit.
        auto* entry = block->findChild<QLineEdit*>();
        entry->setObjectName(QString::fromLatin1(made.name));
        entry->setAccessibleName(made.spoken);
        settings_column->addWidget(block);
    }
    settings_column->addSpacing(12);
    // Has to run before the two addWidget calls below, because `wav_box` and `stems_box` are null
    // until it has made them.
    make_extra_boxes(settings, ui_font(9, true), PALETTE.text, PALETTE.accent, PALETTE.muted);
    settings_column->addWidget(wav_box);
    settings_column->addWidget(stems_box);
    QLabel* credits = label(settings, EXTRAS_NOTE, nullptr, 9, PALETTE.muted);
    credits->setWordWrap(true);
    settings_column->addWidget(credits);
    content->addWidget(settings);

    // Takes the spare height, which keeps the version at the bottom of the sidebar.
    content->addStretch(1);
    // Fixed spacings, not the label's own margins, so no size of the window eats them.
    content->addSpacing(20);
    content->addWidget(label(sidebar, QStringLiteral("Versión %1").arg(APP_VERSION), nullptr, 9, PALETTE.muted));
    content->addSpacing(20);
    return sidebar;
}

// Builds the scrolling right column and sets `start`, `stop`, `bar` and `log_widget`. The sections
// are stacked in `content` in the order they are written here.
QWidget* App::build_main(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("main_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // an invisible Tab stop otherwise
    // Content wider than the viewport would be cut off with no bar to reach it, so rows added here
    // must fit the window's minimum width.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the content's width does not jump when its height passes that of the
    // viewport.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The frame follows the viewport's width; its height sets the scroll range.
    scroll->setWidgetResizable(true);
    set_background(scroll->viewport(), QColor(PALETTE.bg));

    // Made without a parent; setWidget at the end hands it to the scroll area, which then owns it.
    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("main_frame"));
    set_background(frame, QColor(PALETTE.bg));
    auto* content = column_in(frame, 28, 25);

    // Header.
    auto* header = row_without_margins();
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(label(frame, QStringLiteral("Generador de música"), nullptr, 23, PALETTE.text, true));
    titles->addWidget(label(frame, QStringLiteral("Crea canciones por lotes y organiza automáticamente todos los resultados."),
                            nullptr, 10, PALETTE.muted));
    header->addLayout(titles, 1);
    Card* badge = card(frame, PALETTE.accent_soft);
    column_in(badge, 12, 7)->addWidget(
        label(badge, QStringLiteral("VERSIÓN %1").arg(APP_VERSION), nullptr, 8, "#d8b4fe", true));
    header->addWidget(badge, 0, Qt::AlignTop);
    content->addLayout(header);

    // Toolbar.
    content->addSpacing(22);
    Card* toolbar = card(frame);
    auto* tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(16, 15, 16, 15);
    tools->setSpacing(10);
    Card* folder_badge = card(toolbar, PALETTE.panel_alt);
    folder_badge->setObjectName(QStringLiteral("folder_badge"));
    column_in(folder_badge, 12, 9)->addWidget(
        label(folder_badge, QStringLiteral("●  Carpeta preparada"), nullptr, 9, PALETTE.green, true));
    tools->addWidget(folder_badge);
    // The spoken name, here and on the two buttons below, leaves out the symbol that a screen
    // reader might read aloud.
    FlatButton* choose = button(toolbar, QStringLiteral("▣  Elegir carpeta"), [this] { select_folder(); });
    choose->setAccessibleName(QStringLiteral("Elegir carpeta"));
    tools->addWidget(choose);
    // The name comes from the virtual start_name(), so a layout that renames the button also
    // changes the notices and log lines built from that name.
    start = button(toolbar, QStringLiteral("▷  ") + start_name(), [this] { start_generation(); },
                   ButtonKind::primary, 11, QMargins(22, 9, 22, 9));
    start->setObjectName(QStringLiteral("start"));
    start->setAccessibleName(start_name());
    tools->addWidget(start);
    stop = button(toolbar, QStringLiteral("□  Detener"), [this] { stop_generation(); },
                  ButtonKind::danger, 10, QMargins(19, 9, 19, 9));
    stop->setObjectName(QStringLiteral("stop"));
    stop->setAccessibleName(QStringLiteral("Detener"));
    // No run is going when the window is built. show_running enables it when the controller
    // signals a start, and stop_generation disables it again at once after a click.
    stop->setEnabled(false);
    tools->addWidget(stop);
    tools->addStretch(1);
    content->addWidget(toolbar);

    // Destination.
    content->addSpacing(14);
    Card* folder_row = card(frame, "#1b0e31");
    auto* folder_line = new QHBoxLayout(folder_row);
    folder_line->setContentsMargins(16, 12, 16, 12);
    folder_line->setSpacing(0);
    folder_line->addWidget(label(folder_row, QStringLiteral("✓"), nullptr, 14, "#b676ff", true));
    folder_line->addSpacing(10);
    folder_line->addWidget(label(folder_row, QStringLiteral("Los MP3 se guardarán en:"), nullptr, 9, PALETTE.muted));
    folder_line->addSpacing(7);
    auto* destination = new WrappedText(DESTINATION_WRAP, folder_row);
    destination->setObjectName(QStringLiteral("destination"));
    destination->setFont(ui_font(9, true));
    set_text_colour(destination, QColor(PALETTE.text));
    // Ties the text to `output`, the variable that select_folder changes and start_generation
    // reads, so a newly chosen folder appears here without further code.
    output.bind(destination);
    folder_line->addWidget(destination, 1);
    content->addWidget(folder_row);

    // Counters.
    content->addSpacing(20);
    auto* counters = new QWidget(frame);
    // The grid must be on `counters` before the stat_card calls, since each card adds itself to
    // its parent's grid layout.
    auto* grid = new QGridLayout(counters);
    grid->setContentsMargins(0, 0, 0, 0);
    stat_card(counters, 0, stat_total, QStringLiteral("Total"), "#d8b4fe");
    stat_card(counters, 1, stat_completed, QStringLiteral("Completadas"), PALETTE.green);
    stat_card(counters, 2, stat_pending, QStringLiteral("Pendientes"), "#f5d0fe");
    stat_card(counters, 3, stat_batch, QStringLiteral("Por lote"), "#c4b5fd");
    // Equal stretch shares the spare width evenly among the four cards. The limit has to match the
    // number of columns used above, or an added card would not grow with the rest.
    for (int column = 0; column < 4; ++column) {
        grid->setColumnStretch(column, 1);
    }
    content->addWidget(counters);

    // Live card.
    content->addSpacing(20);
    Card* live = card(frame);
    auto* live_column = column_in(live, 22, 19);
    auto* live_row = row_without_margins();
    auto* live_texts = new QVBoxLayout;
    live_texts->setSpacing(0);
    live_texts->addWidget(label(live, QStringLiteral("PROCESO EN VIVO"), nullptr, 8, "#c084fc", true));
    live_texts->addSpacing(7);
    live_texts->addWidget(label(live, {}, &status, 16, PALETTE.text, true));
    live_texts->addSpacing(4);
    live_texts->addWidget(label(live, QStringLiteral("El progreso y las descargas aparecerán aquí cuando inicies la generación."),
                                nullptr, 9, PALETTE.muted));
    live_row->addLayout(live_texts, 1);
    live_row->addSpacing(20);
    live_row->addWidget(label(live, {}, &live_percent, 22, "#b76cff", true));
    live_column->addLayout(live_row);
    live_column->addSpacing(17);
    // Shows the same ratio as the sidebar's bar: draw_bars sets both in one call.
    bar = new ProgressCanvas(11, QColor("#2d1943"), live);
    bar->setAccessibleName(QStringLiteral("Progreso de la generación"));
    live_column->addWidget(bar);
    content->addWidget(live);

    // Log card, taking the remaining height.
    content->addSpacing(20);
    Card* log_card = card(frame);
    auto* log_column = column_in(log_card, 18, 16);
    auto* log_header = row_without_margins();
    log_header->addWidget(label(log_card, QStringLiteral("Actividad reciente"), nullptr, 13, PALETTE.text, true));
    log_header->addStretch(1);
    log_header->addWidget(label(log_card, QStringLiteral("REGISTRO EN TIEMPO REAL"), nullptr, 8, PALETTE.muted, true));
    log_column->addLayout(log_header);
    log_column->addSpacing(12);
    // The inner padding is a frame in the view's own colour around it.
    auto* log_pad = new QWidget(log_card);
    set_background(log_pad, QColor("#08050e"));
    auto* pad_layout = column_in(log_pad, 12, 10);
    log_widget = make_log_view(log_pad);
    log_widget->setAccessibleName(QStringLiteral("Registro de actividad"));
    pad_layout->addWidget(log_widget);
    // This stretch and the one on the card below work together: the first grows the log inside its
    // card, the second grows the card inside the column. Without either, spare height would not
    // reach the text.
    log_column->addWidget(log_pad, 1);
    content->addWidget(log_card, 1);

    // Done once the frame has its layout and contents, as Qt asks; from here the scroll area owns
    // and sizes it.
    scroll->setWidget(frame);
    // A child of the scroll area, so it is deleted along with it. The one object filters events
    // for the viewport, the scroll bar and the window, which makes a wheel turn over any of them
    // act on this same bar.
    auto* wheel = new WheelScroller(scroll->verticalScrollBar(), scroll);
    scroll->viewport()->installEventFilter(wheel);
    scroll->verticalScrollBar()->installEventFilter(wheel);
    // Wheels the sidebar and other widgets leave unused reach the window itself.
    root->installEventFilter(wheel);
    return scroll;
}

}  // namespace morvesk::ui
