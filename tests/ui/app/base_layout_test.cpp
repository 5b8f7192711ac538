// The base window's widgets as the user meets them.

#include <filesystem>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSysInfo>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include "../accessibility_check.h"
#include "../widget_places.h"
#include "app_harness.h"
#include "ui/app/card.h"
#include "ui/app/flat_button.h"
#include "ui/app/progress_canvas.h"
#include "ui/app/wheel_scroller.h"

using namespace morvesk;
using namespace morvesk::ui;
using namespace morvesk::ui::test;
namespace fs = std::filesystem;

namespace {

// The cast is unchecked, so callers must pass a FlatButton.
QString background_of(QWidget* button)
{
    return static_cast<FlatButton*>(button)->background();
}

// A wheel turn as the window system delivers it, so it travels up to the parents that
// want it like a real one.
void turn_wheel(QWidget* over, int delta)
{
    // The pointer sits in the middle of the widget, and the turn is given as an angle only, with
    // no pixel distance. A negative delta turns the wheel down.
    const QPointF inside(over->width() / 2.0, over->height() / 2.0);
    QWheelEvent event(inside, over->mapToGlobal(inside), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(over, &event);  // sendEvent would clear the spontaneous mark
}

}  // namespace

// Qt Test runs each private slot as a test, once per row when a matching _data slot exists, with
// init() before and cleanup() after every run. A test opens its window through open() or builds
// one itself when the configuration must differ. Tests that start a run first create service_ and
// pass its address to the window.
class BaseLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Has to come before any window, so that no setting of the user or of an earlier row is
        // read.
        home_ = std::make_unique<IsolatedHome>();
    }

    void cleanup()
    {
        // The window goes first because it may still talk to the service and use files in the home
        // folder; the home goes last.
        window_.reset();
        service_.reset();
        home_.reset();
    }

    void opens_ready()
    {
        open();
        QCOMPARE(window_->root.windowTitle(), QStringLiteral("Morvesk Music Generator v1.2.0"));
        const QString first = window_->app->log_widget->toPlainText();
        // The time varies, so its digits are matched by pattern while the message itself is fixed.
        QVERIFY2(QRegularExpression(QStringLiteral(
                     "^\\d\\d:\\d\\d:\\d\\d  Listo\\. Configura tu API Key y pulsa Iniciar\\.$"))
                     .match(first)
                     .hasMatch(),
                 qPrintable(first));
        QVERIFY(window_->app->start->isEnabled());
        QVERIFY(!window_->app->stop->isEnabled());
        // With nothing typed yet, the total stands at its default of 50.
        QCOMPARE(window_->app->sidebar_count.get(), QStringLiteral("0 / 50"));
    }

    void brand_row_data()
    {
        QTest::addColumn<bool>("with_icon");
        QTest::newRow("without icon") << false;
        QTest::newRow("with icon") << true;
    }

    void brand_row()
    {
        QFETCH(bool, with_icon);
        // A file of the test's own: the icon beside the program stays as it is.
        const fs::path icon = home_->path() / "morvesk-logo-ui.png";
        if (with_icon) {
            QImage image(32, 24, QImage::Format_ARGB32);
            image.fill(Qt::magenta);
            QVERIFY(image.save(QString::fromStdString(icon.string())));
        }
        // Built directly, not through open(), because the icon must be in the configuration before
        // the App is made. The lambda may hold the path by reference since it runs inside the
        // constructor.
        window_ = std::make_unique<Window>("http://127.0.0.1:9", fast_timings(),
                                           [&icon](AppConfig& config) { config.icon_file = icon; });

        QWidget* row = window_->root.findChild<QWidget*>(QStringLiteral("brand_row"));
        QVERIFY(row);
        QStringList texts;
        int pictures = 0;
        for (QLabel* shown : row->findChildren<QLabel*>()) {
            // Sorts the labels of the row into pictures and texts. The size check also proves that
            // the logo is shown unscaled.
            if (!shown->pixmap().isNull()) {
                ++pictures;
                QCOMPARE(shown->pixmap().size(), QSize(32, 24));
            } else {
                texts.push_back(shown->text());
            }
        }
        QCOMPARE(texts, (QStringList{"MORVESK · STUDIO", "Music Generator"}));
        // Without the file the row simply has no picture and the texts stay the same; a missing
        // logo is not an error.
        QCOMPARE(pictures, with_icon ? 1 : 0);
        QCOMPARE(window_->app->logo_image.isNull(), !with_icon);
        // On Windows the program's .ico resource is the window's icon (the tray icon test
        // proves it), not the logo.
        if (with_icon && QSysInfo::productType() != QLatin1String("windows")) {
            QVERIFY(!window_->root.windowIcon().isNull());
            QVERIFY(!QApplication::windowIcon().isNull());
        }
    }

    void hover_colours()
    {
        // The slow service keeps the run busy, so the buttons hold their running state while they
        // are checked.
        service_ = std::make_unique<sim::Simulator>(slow_service());
        open(service_->base_url());
        QWidget* start = window_->app->start;
        QWidget* stop = window_->app->stop;
        QWidget* elsewhere = window_->root.findChild<QWidget*>(QStringLiteral("sidebar"));
        // Returns the colour under the pointer and the colour after it has left. The first must be
        // read before the pointer moves on, since leaving repaints the button.
        const auto hover = [elsewhere](QWidget* button) {
            QTest::mouseMove(button);
            const QString inside = background_of(button);
            QTest::mouseMove(elsewhere);
            return std::pair{inside, background_of(button)};
        };

        QCOMPARE(hover(start), (std::pair{QStringLiteral("#9f5cff"), QStringLiteral("#8b3dff")}));
        // Disabled: hovering changes nothing.
        QCOMPARE(hover(stop), (std::pair{QStringLiteral("#35101f"), QStringLiteral("#35101f")}));

        window_->type("api_key_entry", QStringLiteral("demo-key"));
        window_->type("total_entry", QStringLiteral("1"));
        window_->app->output.set(QString::fromStdString((home_->path() / "out").string()));
        window_->click(window_->app->start);
        // Start is disabled within the click itself, so no waiting is needed before the colours of
        // the running state are read.
        QVERIFY(!window_->app->start->isEnabled());

        QCOMPARE(hover(start), (std::pair{QStringLiteral("#4b2874"), QStringLiteral("#4b2874")}));
        // Stop has the same resting colour enabled and disabled, so only the hover colour shows
        // that it has become active.
        QCOMPARE(hover(stop), (std::pair{QStringLiteral("#4b1729"), QStringLiteral("#35101f")}));

        window_->click(window_->app->stop);
        // Stopping is not immediate: the run ends in its own time, and only then does Start get
        // its normal colours back.
        QTRY_COMPARE_WITH_TIMEOUT(window_->app->status.get(), QStringLiteral("Proceso detenido"),
                                  RUN_BOUND_MS);
        QCOMPARE(hover(start), (std::pair{QStringLiteral("#9f5cff"), QStringLiteral("#8b3dff")}));
    }

    // The counters belong to the run while it lasts; an edit shows once it has ended.
    void counters_ignore_edits_during_a_run()
    {
        // No song finishes within this test, so the figures can change only if the edit leaks into
        // them.
        service_ = std::make_unique<sim::Simulator>(slow_service());
        open(service_->base_url());
        window_->type("api_key_entry", QStringLiteral("demo-key"));
        window_->type("total_entry", QStringLiteral("2"));
        window_->app->output.set(QString::fromStdString((home_->path() / "out").string()));
        window_->click(window_->app->start);
        QVERIFY(!window_->app->start->isEnabled());

        App& app = *window_->app;
        // The entry accepts the 7, but total, pending and sidebar must go on showing the 2 the run
        // started with.
        window_->type("total_entry", QStringLiteral("7"));
        QCOMPARE(app.stat_total.get(), QStringLiteral("2"));
        QCOMPARE(app.stat_pending.get(), QStringLiteral("2"));
        QCOMPARE(app.sidebar_count.get(), QStringLiteral("0 / 2"));

        window_->click(app.stop);
        QTRY_COMPARE_WITH_TIMEOUT(app.status.get(), QStringLiteral("Proceso detenido"), RUN_BOUND_MS);
        // After the run an edit reaches the counters again: 9 requested and none completed gives 9
        // pending.
        window_->type("total_entry", QStringLiteral("9"));
        QCOMPARE(app.stat_total.get(), QStringLiteral("9"));
        QCOMPARE(app.stat_pending.get(), QStringLiteral("9"));
        QCOMPARE(app.sidebar_count.get(), QStringLiteral("0 / 9"));
    }

    void wheel_scrolls_whole_units_data()
    {
        QTest::addColumn<QString>("over");  // object name of the widget under the pointer
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("units");
        // A standard wheel notch is 120 units. Only whole notches may scroll, so 60 moves nothing,
        // 239 counts as one notch and 240 as two. A downward turn has a negative delta but raises
        // the scroll value, hence the opposite signs.
        QTest::newRow("half notch down") << "main_frame" << -60 << 0;
        QTest::newRow("half notch up") << "main_frame" << 60 << 0;
        QTest::newRow("one notch down") << "main_frame" << -120 << 1;
        QTest::newRow("one notch up") << "main_frame" << 120 << -1;
        QTest::newRow("almost two notches") << "main_frame" << -239 << 1;
        QTest::newRow("two notches") << "main_frame" << -240 << 2;
        QTest::newRow("over the folder row") << "destination" << -120 << 1;
        QTest::newRow("over the sidebar") << "sidebar" << -120 << 1;
    }

    void wheel_scrolls_whole_units()
    {
        QFETCH(QString, over);
        QFETCH(int, delta);
        QFETCH(int, units);
        open();
        // Lifts the minimum size, as otherwise the window could not become low enough for its
        // contents to overflow.
        window_->root.setMinimumSize(0, 0);
        window_->root.resize(1040, 360);
        QScrollBar* scroll =
            window_->root.findChild<QScrollArea*>(QStringLiteral("main_scroll"))->verticalScrollBar();
        // The layout settles after the resize, so this waits until the range has room for the
        // largest row, two units below the start at 100.
        QTRY_VERIFY(scroll->maximum() >= 100 + 2 * WheelScroller::UNIT_PX);
        // Starting away from the top leaves room for an upward turn to show.
        scroll->setValue(100);

        // The event goes to the widget under the pointer, not to the scroll area, so this also
        // proves that turns over the sidebar and the folder row reach the main area.
        turn_wheel(window_->root.findChild<QWidget*>(over), delta);
        // For a delta of -240 this expects 100 plus two units, for 120 it expects 100 minus one.
        QCOMPARE(scroll->value(), 100 + units * WheelScroller::UNIT_PX);
    }

    // The status tells a wait for the network and goes back after it; the estimate fills a
    // label of its own, moves nothing, and is gone when the run ends.
    void waiting_and_estimate()
    {
        open();
        App& app = *window_->app;
        RunController& run = app.controller();
        auto* estimate = window_->root.findChild<QLabel*>(QStringLiteral("time_left"));
        QVERIFY(estimate);
        // The controller's signals are emitted by hand, with no service and no real run, so the
        // order of events is exact and nothing depends on timing.
        emit run.started(4);
        emit run.told(ProgressEvent{1, 4});
        emit run.told(NetworkWaitEvent{true});
        QCOMPARE(app.status.get(), QStringLiteral("Esperando conexión con el servicio…"));
        emit run.told(ProgressEvent{2, 4});  // a song saved meanwhile changes the figures only
        QCOMPARE(app.status.get(), QStringLiteral("Esperando conexión con el servicio…"));
        QCOMPARE(app.sidebar_count.get(), QStringLiteral("2 / 4"));
        emit run.told(NetworkWaitEvent{false});
        // The text is made from the latest figures, 2 of 4, not brought back from before the wait,
        // when it was 1 of 4.
        QCOMPARE(app.status.get(), QStringLiteral("2 de 4 canciones completadas"));

        // Lets pending layout work finish, so that a later difference in places can come only from
        // the estimate.
        QCoreApplication::processEvents();
        const auto before = widget_places(window_->root, estimate);
        emit run.told(TimeLeftEvent{65});
        // 65 minutes are split into 1 hour and 5 minutes, with the minutes padded to two digits.
        QCOMPARE(estimate->text(), QStringLiteral("Tiempo restante estimado: 1 h 05 min."));
        QCoreApplication::processEvents();
        QCOMPARE(widget_places(window_->root, estimate), before);
        // The label must be at least as wide as its text, or the end would be cut off. The font
        // family is in the message because widths depend on the installed font.
        QVERIFY2(estimate->contentsRect().width() >= estimate->fontMetrics().horizontalAdvance(estimate->text()),
                 qPrintable(QStringLiteral("%1 px for %2 px of %3")
                                .arg(estimate->contentsRect().width())
                                .arg(estimate->fontMetrics().horizontalAdvance(estimate->text()))
                                .arg(QFontInfo(estimate->font()).family())));

        emit run.finished(DoneEvent{"Proceso finalizado"});
        QVERIFY(estimate->text().isEmpty());
        QCOMPARE(app.status.get(), QStringLiteral("Proceso finalizado"));
    }

    void key_entry_is_masked_until_shown()
    {
        open();
        QLineEdit* key = window_->entry("api_key_entry");
        window_->type("api_key_entry", QStringLiteral("clave-123"));
        QCOMPARE(window_->app->api_key.get(), QStringLiteral("clave-123"));
        // The button is looked up beside the entry because its text changes with each click.
        auto* toggle = key->parentWidget()->findChild<QAbstractButton*>();
        QVERIFY(toggle);

        const struct {
            // The label names what a click will do, so it reads Mostrar while the key is hidden.
            const char* label;
            // One bullet for each of the nine characters of clave-123.
            QString shown;
        } steps[] = {
            {"Mostrar", QString(9, QChar(0x2022))},
            {"Ocultar", QStringLiteral("clave-123")},
            {"Mostrar", QString(9, QChar(0x2022))},
        };
        for (int i = 0; i < 3; ++i) {
            // The first pass checks the initial state, so the click starts with the second.
            if (i > 0) {
                window_->click(toggle);
            }
            QCOMPARE(toggle->text(), QString(steps[i].label));
            QCOMPARE(key->displayText(), steps[i].shown);
        }
        // Masking changes only what is displayed; the real text stays whole throughout.
        QCOMPARE(key->text(), QStringLiteral("clave-123"));
    }

    void focused_entry_has_an_accent_border()
    {
        open();
        // A widget receives keyboard focus only in the active window, so the activation has to be
        // complete before setFocus().
        QApplication::setActiveWindow(&window_->root);
        QVERIFY(QTest::qWaitForWindowActive(&window_->root));
        // The border is painted by the card around the entry, not by the entry; the cast relies on
        // that parent being a Card.
        auto* key_shell = static_cast<Card*>(window_->entry("api_key_entry")->parentWidget());
        auto* total_shell = static_cast<Card*>(window_->entry("total_entry")->parentWidget());

        window_->entry("api_key_entry")->setFocus();
        QTRY_COMPARE(key_shell->border(), QColor("#8b3dff"));
        QCOMPARE(total_shell->border(), QColor("#3a2354"));

        window_->entry("total_entry")->setFocus();
        // Moving the focus must light the new border and also put the old one out.
        QTRY_COMPARE(total_shell->border(), QColor("#8b3dff"));
        QCOMPARE(key_shell->border(), QColor("#3a2354"));

        // The log is a Tab stop too.
        QPlainTextEdit* log = window_->app->log_widget;
        // The log's border is read from the painted picture, at the middle of its topmost pixel
        // row, clear of the corners.
        const auto top_edge = [log] { return log->grab().toImage().pixelColor(log->width() / 2, 0); };
        QCOMPARE(top_edge(), QColor("#08050e"));
        log->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(top_edge(), QColor("#8b3dff"));
    }

    void folder_text_wraps_at_650_px_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("short") << QStringLiteral("/home/ana/Música/SunoAPI");
        QTest::newRow("words") << QStringLiteral("/home/ana/Música/") +
                                      QStringLiteral("canciones nuevas del verano ").repeated(12);
        // A long name without spaces has to be broken in the middle of a word, which ordinary word
        // wrapping would not do.
        QTest::newRow("no break point")
            << QStringLiteral("/") + QStringLiteral("cancionesnuevasdelverano").repeated(10);
    }

    // Every line ends by 650 px, and the row grows with the lines, so all of the path
    // stays inside the card.
    void folder_text_wraps_at_650_px()
    {
        QFETCH(QString, folder);
        open();
        window_->app->output.set(folder);
        auto* text = window_->root.findChild<QLabel*>(QStringLiteral("destination"));
        QWidget* card = text->parentWidget();
        const QFontMetrics metrics(text->font());
        // Rounds the division up: a text of 650 px needs (650 + 649) / 650 = 1 line, one of 651 px
        // needs 2. It is a lower bound, since breaking at words can leave lines partly empty and
        // need more of them.
        const int lines = std::max(1, (metrics.horizontalAdvance(folder) + 649) / 650);
        QTRY_VERIFY(text->height() >= lines * metrics.height());
        // With a narrower label the wrapping could come from the label's own edge, and the pixel
        // scan below would have nothing to look at.
        QVERIFY2(text->width() > 650, "the window leaves the text more than 650 px");
        // The label's geometry is in the coordinates of its parent, the card, so the two
        // rectangles can be compared directly.
        QVERIFY(card->rect().contains(text->geometry()));

        const QImage pixels = card->grab().toImage();
        const QColor background = static_cast<Card*>(card)->background();
        // Scans the rest of the label to the right of the 650 px limit. Any pixel that differs
        // from the card's background is text that ran too far.
        for (int x = text->x() + 651; x <= text->geometry().right(); ++x) {
            for (int y = text->y(); y <= text->geometry().bottom(); ++y) {
                QVERIFY2(pixels.pixelColor(x, y) == background,
                         qPrintable(QStringLiteral("ink at %1, %2").arg(x).arg(y)));
            }
        }
    }

    // The key's box is as tall as the others; the version line keeps its 20 px below even
    // at the smallest window.
    void sidebar_measures()
    {
        open();
        // The smallest window is the tightest case for the column.
        window_->root.resize(window_->root.minimumSize());
        QWidget* key = window_->entry("api_key_entry")->parentWidget();
        QWidget* total = window_->entry("total_entry")->parentWidget();
        QTRY_COMPARE(key->height(), total->height());

        QWidget* sidebar = window_->root.findChild<QWidget*>(QStringLiteral("sidebar"));
        QLabel* version = nullptr;
        for (QLabel* shown : sidebar->findChildren<QLabel*>()) {
            if (shown->text() == QStringLiteral("Versión 1.2.0"))
                version = shown;
        }
        QVERIFY(version);
        // The label must keep the height of a full line and not be squeezed to make room.
        QVERIFY(version->height() >= version->fontMetrics().height());
        // The position is relative to the label's parent, so this holds while the label sits
        // directly in the sidebar. With a sidebar of 700 px and a label at 660 that is 20 px high,
        // exactly 20 px remain.
        const int below = sidebar->height() - (version->y() + version->height());
        QVERIFY2(below >= 20, qPrintable(QStringLiteral("%1 px below").arg(below)));
    }

    // Tab visits what the user sees, in reading order, and comes round again.
    void tab_order()
    {
        open();
        QApplication::setActiveWindow(&window_->root);
        QVERIFY(QTest::qWaitForWindowActive(&window_->root));
        QWidget* key = window_->entry("api_key_entry");
        // The key entry stands at both ends, which proves that the last Tab comes round to the
        // start. A new control that takes focus must be added at its place in this list.
        const QList<QWidget*> expected = {
            key,
            key->parentWidget()->findChild<QAbstractButton*>(),
            window_->entry("total_entry"),
            window_->entry("batch_entry"),
            window_->app->wav_box,
            window_->app->stems_box,
            window_->button_labelled(QStringLiteral("▣  Elegir carpeta")),
            window_->app->start,
            window_->app->log_widget,  // Stop is disabled
            key,
        };
        key->setFocus(Qt::TabFocusReason);
        QList<QWidget*> visited = {QApplication::focusWidget()};
        for (int i = 1; i < expected.size(); ++i) {
            // Each Tab goes to the widget that has the focus at that moment, so the chain is
            // walked as a user would walk it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited.push_back(QApplication::focusWidget());
        }
        // Compared only after the whole walk, so a failure can name the stop that went wrong,
        // including the case where nothing had the focus.
        for (int i = 0; i < expected.size(); ++i) {
            QVERIFY2(visited[i] == expected[i],
                     qPrintable(QStringLiteral("stop %1 is a %2 named %3").arg(i)
                                    .arg(visited[i] ? visited[i]->metaObject()->className() : "nothing")
                                    .arg(visited[i] ? visited[i]->objectName() : QString())));
            QVERIFY(visited[i]->isVisible());
        }
    }

    void keys_press_the_focused_button_data()
    {
        QTest::addColumn<int>("key");
        // Return and the keypad's Enter are different keys in Qt, so both need a row. The column
        // holds integers and the test casts them back.
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("enter") << int(Qt::Key_Enter);
    }

    void keys_press_the_focused_button()
    {
        QFETCH(int, key);
        open();
        QApplication::setActiveWindow(&window_->root);
        QVERIFY(QTest::qWaitForWindowActive(&window_->root));
        QAbstractButton* choose = window_->button_labelled(QStringLiteral("▣  Elegir carpeta"));
        choose->setFocus(Qt::TabFocusReason);
        // The answer must be ready before the key press, because the chooser is asked while the
        // press is handled.
        window_->dialogs->next_folder = QStringLiteral("/elegida");
        QTest::keyClick(choose, Qt::Key(key));
        // The chosen folder is stored with the platform's separators, so the expected path is
        // converted as well.
        QCOMPARE(window_->app->output.get(), QDir::toNativeSeparators(QStringLiteral("/elegida")));
    }

    // The keyboard's place shows as a light ring, also on the purple Start.
    void focused_button_has_a_ring()
    {
        open();
        QApplication::setActiveWindow(&window_->root);
        QVERIFY(QTest::qWaitForWindowActive(&window_->root));
        ConfigButton* start = window_->app->start;
        // Samples the middle of the top pixel row: without focus the button's own purple reaches
        // the edge, with focus the ring covers it.
        const auto edge = [start] { return start->grab().toImage().pixelColor(start->width() / 2, 0); };
        QCOMPARE(edge(), QColor("#8b3dff"));
        // The Tab reason marks this focus as coming from the keyboard.
        start->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(edge(), QColor("#fffaff"));
    }

    void main_frame_follows_the_viewport_width()
    {
        open();
        auto* scroll = window_->root.findChild<QScrollArea*>(QStringLiteral("main_scroll"));
        QWidget* frame = window_->root.findChild<QWidget*>(QStringLiteral("main_frame"));
        // The widths shrink and grow again, so a frame that could only follow in one direction
        // would fail.
        for (int width : {1500, 1040, 1320}) {
            window_->root.resize(width, 820);
            QTRY_COMPARE(frame->width(), scroll->viewport()->width());
            // The sidebar takes a fixed 300 px, so a window of 1040 px leaves 740 px here.
            QCOMPARE(scroll->width(), width - 300);  // the sidebar keeps its width
        }
    }

    void draw_progress_data()
    {
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("pending");
        QTest::addColumn<double>("ratio");
        // A total of zero must give 0% and not lead to a division by zero.
        QTest::newRow("nothing requested") << 0 << 0 << "0%" << "0" << 0.0;
        QTest::newRow("three of four") << 3 << 4 << "75%" << "1" << 0.75;
        QTest::newRow("one of three") << 1 << 3 << "33%" << "2" << 1.0 / 3;
        // Catches rounding through floating point: 0.29 * 100 comes out just below 29 and would be
        // cut to 28.
        QTest::newRow("29 of 100") << 29 << 100 << "29%" << "71" << 0.29;
        QTest::newRow("all") << 7 << 7 << "100%" << "0" << 1.0;
        // Percentage and fill stop at 100% and pending stops at 0 instead of -1, while the
        // completed figure still tells the real 5.
        QTest::newRow("more than asked") << 5 << 4 << "100%" << "0" << 1.0;
    }

    void draw_progress()
    {
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(QString, percent);
        QFETCH(QString, pending);
        QFETCH(double, ratio);
        open();
        window_->app->draw_progress(done, total);

        App& app = *window_->app;
        QCOMPARE(app.live_percent.get(), percent);
        QCOMPARE(app.sidebar_percent.get(), percent);
        QCOMPARE(app.sidebar_count.get(), QStringLiteral("%1 / %2").arg(done).arg(total));
        QCOMPARE(app.stat_total.get(), QString::number(total));
        QCOMPARE(app.stat_completed.get(), QString::number(done));
        QCOMPARE(app.stat_pending.get(), pending);
        for (QWidget* widget : {app.bar, app.sidebar_bar}) {
            auto* canvas = qobject_cast<ProgressCanvas*>(widget);
            QVERIFY(canvas);
            // The fill is cut to whole pixels: a bar 200 px wide at one third gives 66, not 67.
            QCOMPARE(canvas->fill_width(), static_cast<int>(canvas->width() * ratio));
        }
    }

    // Every control is named in Spanish for a screen reader, each field by its caption, and
    // the bars tell their value.
    void screen_reader_sees_every_control()
    {
        using namespace test_support;
        open();
        App& app = *window_->app;
        // Found by its text and kept as a pointer, since after the click below it no longer
        // carries this label.
        QAbstractButton* reveal = window_->button_labelled(QStringLiteral("Mostrar"));
        // The spoken names differ from the painted texts where those hold symbols or say too
        // little: the folder button drops its sign, and Mostrar becomes a full phrase.
        const Spoken table[] = {
            {window_->entry("api_key_entry"), "API Key de Suno", QAccessible::EditableText},
            {window_->entry("total_entry"), "Total de canciones", QAccessible::EditableText},
            {window_->entry("batch_entry"), "Canciones por lote (máximo 20)", QAccessible::EditableText},
            {app.start, "Iniciar", QAccessible::Button},
            {app.stop, "Detener", QAccessible::Button},
            {window_->button_labelled(QStringLiteral("▣  Elegir carpeta")), "Elegir carpeta", QAccessible::Button},
            {reveal, "Mostrar la API Key", QAccessible::Button},
            {app.bar, "Progreso de la generación", QAccessible::ProgressBar},
            {app.sidebar_bar, "Progreso en el panel lateral", QAccessible::ProgressBar},
            {app.log_widget, "Registro de actividad", QAccessible::EditableText},
        };
        for (const Spoken& expected : table) {
            check_spoken(expected);
            // A failed check inside the helper leaves only the helper, so the loop has to ask for
            // the failure and stop by itself.
            if (QTest::currentTestFailed())
                return;
        }
        check_labelled_by(window_->entry("api_key_entry"), QStringLiteral("API KEY DE SUNO"));
        check_labelled_by(window_->entry("total_entry"), QStringLiteral("TOTAL DE CANCIONES"));
        check_labelled_by(window_->entry("batch_entry"), QStringLiteral("CANCIONES POR LOTE · MÁX. 20"));

        window_->click(reveal);
        // The spoken name must follow the new state along with the visible label.
        check_spoken({reveal, "Ocultar la API Key", QAccessible::Button});

        check_progress_value(app.bar, 0);
        // One of four songs gives 25, and both bars have to tell the same value.
        app.draw_progress(1, 4);
        check_progress_value(app.bar, 25);
        check_progress_value(app.sidebar_bar, 25);
    }

private:
    // Five minutes for a task is well above the 30 seconds a test waits, so a run on this service
    // ends by being stopped.
    static sim::Options slow_service()
    {
        sim::Options options;
        options.task_duration = std::chrono::minutes(5);  // the run stays busy
        return options;
    }

    // The default address suits tests that start no run. A simulator whose address is passed here
    // must be kept in service_, so that it outlives the window.
    void open(const std::string& base_url = "http://127.0.0.1:9")
    {
        window_ = std::make_unique<Window>(base_url);
    }

    // Members are destroyed in reverse order, so this sequence gives the same order as cleanup():
    // window, service, home.
    std::unique_ptr<IsolatedHome> home_;
    std::unique_ptr<sim::Simulator> service_;
    std::unique_ptr<Window> window_;
};

// Creates the application object and runs the slots. The include after it brings in the generated
// code that a Q_OBJECT class defined in a source file needs.
QTEST_MAIN(BaseLayoutTest)
#include "base_layout_test.moc"
