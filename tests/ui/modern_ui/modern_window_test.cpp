/*
 * Drives the program's main window the way a user does and checks what it shows, with Qt Test as
 * the runner and a local simulator in place of the song service. Most tests build a simulator
 * first, then a window bound to it and to an output folder, and act through clicks, typed text or
 * calls on the app. They then read the labels, painted pixels, geometry or log lines that result.
 * Results that arrive through the event loop are polled with a time bound, while effects due at
 * once are checked straight after the click. All tests share one temporary home, so what one
 * leaves on disk is there for the next.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "engine/storage/path_text.h"
#include "state/assets.h"
#include "state/settings.h"
#include "ui/modern_ui/action_button.h"
#include "ui/modern_ui/progress_line.h"
#include "ui/modern_ui/qt_texts.h"
#include "ui/modern_ui/theme.h"
#include "../accessibility_check.h"
#include "../widget_places.h"
#include "window_fixture.h"

using namespace morvesk::ui;
using namespace morvesk::ui::testing;
using namespace std::chrono_literals;

namespace {

constexpr int RUN_BOUND_MS = 60'000;  // only catches a hang

// The largest difference of any channel of any pixel; a size that differs counts as 255.
int largest_difference(const QImage& shown, const QImage& expected)
{
    // One common format makes the raw pixel values comparable. In premultiplied form a fully
    // transparent pixel is all zero, so colour hidden behind zero alpha never counts as a
    // difference.
    const QImage a = shown.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Must come before the loops, which read both images by the size of the first.
    if (a.size() != b.size()) return 255;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // The shifts pick out blue, green, red and alpha in turn. For 0xff102030 against
            // 0xff102231 they give 1, 2, 0 and 0, so the result is 2. The channels are made int
            // before subtracting because the difference of two unsigned values would wrap instead
            // of going negative.
            for (int shift : {0, 8, 16, 24})
                largest = std::max(largest, std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)));
        }
    }
    return largest;
}

// The cast is unchecked, so the argument has to be a ProgressLine; the callers pass the app's own
// bar and sidebar_bar.
double bar_ratio(QWidget* bar)
{
    return static_cast<ProgressLine*>(bar)->ratio();
}

}  // namespace

// Each private slot is a test, run in the order of declaration, and a slot ending in _data
// supplies the rows for the slot of the same name. A failed QVERIFY or QCOMPARE returns from the
// slot it stands in, so the lines after it don't run for that row.
class ModernWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the other slots; a failure here keeps all of them from running. The home is
    // set apart at this point because windows are built in the tests that follow.
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        isolate_home(home_);
    }

    // The rows are told apart in brand_row by these exact strings; one it doesn't know would be
    // treated like "program", with the image left as it is.
    void brand_row_data()
    {
        QTest::addColumn<QString>("image");
        QTest::newRow("image beside the program, with its copy at the shown size") << "program";
        QTest::newRow("only the large image") << "large only";
        QTest::newRow("image missing") << "missing";
    }

    void brand_row()
    {
        QFETCH(QString, image);
        const QString large = QString::fromStdString(morvesk::utf8_from_path(morvesk::state::asset_path("morvesk-logo.png")));
        QWidget root;
        // Built by hand rather than through the Window fixture, because brand_file has to be
        // replaced between construction and setup(). Declared after root, the app is also
        // destroyed before it.
        auto app = std::make_unique<ModernApp>(&root, AppConfig{});
        if (image == QStringLiteral("missing")) {
            app->brand_file = home_.filePath(QStringLiteral("no-such-logo.png"));
        } else if (image == QStringLiteral("large only")) {
            app->brand_file = home_.filePath(QStringLiteral("only-large.png"));
            // QFile::copy refuses to overwrite, so a file already there has to go first. The
            // result of remove is ignored because normally there is nothing to remove.
            QFile::remove(app->brand_file);
            QVERIFY(QFile::copy(large, app->brand_file));
        }
        // Both rows that have the large image expect the same picture, whether or not a smaller
        // copy lies beside it.
        const bool image_found = image != QStringLiteral("missing");
        app->setup();

        // Either way the pixels of the large image scaled to the shown size: a stale copy
        // beside it would show here. A Qt of another version may round its scaling
        // otherwise by one step.
        const QImage expected = QPixmap(large)
                                    .scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                    .toImage()
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Counts the labels that carry a picture: exactly one when the file is found, and none
        // when it is missing, so an empty or substitute image would fail too.
        int images = 0;
        for (const QLabel* label : root.findChildren<QLabel*>()) {
            if (!label->pixmap().isNull()) {
                ++images;
                QCOMPARE(label->pixmap().size(), QSize(48, 48));
                QVERIFY(largest_difference(label->pixmap().toImage(), expected) <= 1);
            }
        }
        QCOMPARE(images, image_found ? 1 : 0);
        // The rest of the window is there either way.
        QVERIFY(button_labelled(&root, QStringLiteral("▶  Iniciar generación")));
        // Anchored at both ends and without the multiline option, so this must be the only line in
        // the log. A warning about the missing image, for example, would fail that row.
        const QRegularExpression ready(QStringLiteral(
            "^\\d\\d:\\d\\d:\\d\\d  Listo. Configura tus claves y pulsa Iniciar generación.$"));
        QVERIFY2(ready.match(app->log_widget->toPlainText()).hasMatch(),
                 qPrintable(app->log_widget->toPlainText()));
        // Set after setup(), to show that the folder card follows the value and doesn't just
        // display what it held when the window was built.
        app->output.set(QStringLiteral("/música/nueva"));
        QCOMPARE(card_value(&root, QStringLiteral("CARPETA DE DESTINO")),
                 QStringLiteral("/música/nueva"));
        // Root started as a plain QWidget, so both sizes come from setup(). Other tests rely on
        // them as the default and the smallest size.
        QCOMPARE(root.size(), QSize(1240, 820));
        QCOMPARE(root.minimumSize(), QSize(1000, 700));
    }

    void progress_display_data()
    {
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("pending");
        QTest::addColumn<double>("ratio");
        // A total of zero must not be divided by: the ratio is expected to be 0.0, not NaN.
        QTest::newRow("nothing asked") << 0 << 0 << "0%"
                                       << "0 / 0"
                                       << "0" << 0.0;
        QTest::newRow("three of four") << 3 << 4 << "75%"
                                       << "3 / 4"
                                       << "1" << 0.75;
        // In doubles 0.29 * 100 is 28.999999999999996, so a percentage cut down to an integer
        // would read 28%.
        QTest::newRow("no rounding down") << 29 << 100 << "29%"
                                          << "29 / 100"
                                          << "71" << 0.29;
        // The count shows the raw 5 / 4, while the ratio stops at 1.0 and the pending songs at 0
        // instead of -1.
        QTest::newRow("more than asked") << 5 << 4 << "100%"
                                         << "5 / 4"
                                         << "0" << 1.0;
    }

    void progress_display()
    {
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(QString, percent);
        QFETCH(QString, count);
        QFETCH(QString, pending);
        QFETCH(double, ratio);
        // The simulator only gives the window a service to point at; no run is started and
        // draw_progress is called directly with the row's numbers.
        morvesk::sim::Simulator service;
        Window window(service, home_.filePath(QStringLiteral("out")));
        window.app->draw_progress(done, total);

        // Texts are taken by position: in the main bar's card 1 is the percentage and 2 the
        // status, in the sidebar's 0 is the percentage and 1 the count. value() gives an empty
        // string past the end, so a missing text shows up as a mismatch and not a crash.
        const QStringList live = card_texts(window.app->bar);
        QCOMPARE(live.value(1), percent);
        const QStringList meter = card_texts(window.app->sidebar_bar);
        QCOMPARE(meter.value(0), percent);
        QCOMPARE(meter.value(1), count);
        QCOMPARE(card_value(&window.root, QStringLiteral("Solicitadas")), QString::number(total));
        QCOMPARE(card_value(&window.root, QStringLiteral("Completadas")), QString::number(done));
        QCOMPARE(card_value(&window.root, QStringLiteral("Pendientes")), pending);
        // QCOMPARE on doubles allows a tiny error relative to the smaller value, which lets 29 /
        // 100 match 0.29 but makes the 0.0 row pass on exact zero only.
        QCOMPARE(bar_ratio(window.app->bar), ratio);
        QCOMPARE(bar_ratio(window.app->sidebar_bar), ratio);
    }

    // The estimate under the sidebar's meter fits there and moves nothing, at the
    // default size and the smallest.
    void estimate_moves_nothing()
    {
        morvesk::sim::Simulator service;
        Window window(service, home_.filePath(QStringLiteral("out")));
        auto* estimate = window.root.findChild<QLabel*>(QStringLiteral("time_left"));
        QVERIFY(estimate);
        // The list is filled before the first resize, so its first entry is the size the window
        // opened with.
        for (const QSize size : {window.root.size(), window.root.minimumSize()}) {
            window.root.resize(size);
            // Lets the layout settle after the resize; a snapshot taken too early would blame the
            // estimate for movement the resize caused.
            QTest::qWait(50);
            const auto before = morvesk::ui::test::widget_places(window.root, estimate);
            // Sent through the controller's own signal, so the estimate appears without a run. The
            // value is 99 * 60 + 59 = 5999.
            emit window.app->controller().told(morvesk::TimeLeftEvent{99 * 60 + 59});
            QTest::qWait(50);
            QCOMPARE(morvesk::ui::test::widget_places(window.root, estimate), before);
            // A label without room cuts its text silently, so unmoved neighbours alone wouldn't
            // prove that the estimate can be read.
            QVERIFY(estimate->contentsRect().width() >=
                    estimate->fontMetrics().horizontalAdvance(estimate->text()));
            // Cleared so that the next size takes its first snapshot without an estimate;
            // otherwise it would compare one estimate with another.
            window.app->time_left.set({});
        }
    }

    void key_is_masked_until_shown()
    {
        morvesk::sim::Simulator service;
        Window window(service, home_.filePath(QStringLiteral("out")));
        // entry() finds the fields by position: 0 is the key, 1 the songs to generate and 2 the
        // songs per batch. The other tests count on the same order.
        QLineEdit* key = entry(&window.root, 0);
        retype(key, QStringLiteral("sk-12345"));
        QCOMPARE(window.app->api_key.get(), QStringLiteral("sk-12345"));
        // One bullet (U+2022) for each of the 8 characters of "sk-12345". The test reads
        // displayText() because text() returns the plain key whether it is masked or not.
        const QString masked(8, QChar(0x2022));
        QCOMPARE(key->displayText(), masked);

        // Looked up once and kept, since the button's label changes with each click and a later
        // search for "Ver" would fail while the key is shown.
        QPushButton* reveal = button_labelled(&window.root, QStringLiteral("Ver"));
        QVERIFY(reveal);
        QTest::mouseClick(reveal, Qt::LeftButton);
        QCOMPARE(key->displayText(), QStringLiteral("sk-12345"));
        QCOMPARE(reveal->text(), QStringLiteral("Ocultar"));
        QTest::mouseClick(reveal, Qt::LeftButton);
        QCOMPARE(key->displayText(), masked);
        QCOMPARE(reveal->text(), QStringLiteral("Ver"));
    }

    // One run to its end: the buttons' colours, and counters that ignore edits meanwhile.
    void run_to_the_end()
    {
        morvesk::sim::Options options;
        options.task_duration = 1s;  // the edit below lands well inside the run
        options.versions = 1;
        options.audio_seconds = 0.2;
        morvesk::sim::Simulator service(options);
        Window window(service, home_.filePath(QStringLiteral("run")));
        QWidget* root = &window.root;
        QLineEdit* total_field = entry(root, 1);
        // Two songs in batches of two, so the run needs a single batch.
        retype(total_field, QStringLiteral("2"));
        retype(entry(root, 2), QStringLiteral("2"));

        QTest::mouseClick(window.app->start, Qt::LeftButton);
        // Checked with no wait in between: the click itself has to swap the two buttons, or a
        // quick second click could start another run.
        QVERIFY(!window.app->start->isEnabled());
        QVERIFY(window.app->stop->isEnabled());
        QCOMPARE(painted_fill(window.app->start), QStringLiteral("#4b2874"));
        // Stop keeps this fill whether enabled, as here, or disabled, as after the run; only Start
        // changes colour with its state.
        QCOMPARE(painted_fill(window.app->stop), QStringLiteral("#35101f"));

        // The field takes the new text, but the cards must keep the 2 songs the run was started
        // with.
        retype(total_field, QStringLiteral("7"));
        QCOMPARE(card_value(root, QStringLiteral("Solicitadas")), QStringLiteral("2"));
        QCOMPARE(card_value(root, QStringLiteral("Pendientes")), QStringLiteral("2"));

        // Polls while it keeps the event loop turning, which the window needs to receive the run's
        // progress; a plain sleep would block the very updates it waits for.
        QTRY_COMPARE_WITH_TIMEOUT(window.app->status.get(), QStringLiteral("Proceso finalizado"),
                                  RUN_BOUND_MS);
        QCOMPARE(card_texts(window.app->bar).value(2), QStringLiteral("Proceso finalizado"));
        QCOMPARE(card_texts(window.app->sidebar_bar), QStringList({"100%", "2 / 2", ""}));  // the estimate is gone
        QCOMPARE(card_value(root, QStringLiteral("Completadas")), QStringLiteral("2"));
        QCOMPARE(card_value(root, QStringLiteral("Pendientes")), QStringLiteral("0"));
        QCOMPARE(bar_ratio(window.app->bar), 1.0);
        QVERIFY(window.app->start->isEnabled());
        QVERIFY(!window.app->stop->isEnabled());
        // App's accent, not the modern purple the button started with.
        QCOMPARE(painted_fill(window.app->start), QStringLiteral("#8b3dff"));
        QCOMPARE(painted_fill(window.app->stop), QStringLiteral("#35101f"));

        // With the run over, edits count again and its result is dropped: 9 are pending, not 9 - 2
        // = 7, and the meter restarts at 0 / 9.
        retype(total_field, QStringLiteral("9"));
        QCOMPARE(card_value(root, QStringLiteral("Solicitadas")), QStringLiteral("9"));
        QCOMPARE(card_value(root, QStringLiteral("Pendientes")), QStringLiteral("9"));
        QCOMPARE(card_texts(window.app->sidebar_bar).value(1), QStringLiteral("0 / 9"));
    }

    void stop_during_a_run()
    {
        morvesk::sim::Options options;
        options.task_duration = 600s;  // the run is still waiting when Stop is pressed
        morvesk::sim::Simulator service(options);
        Window window(service, home_.filePath(QStringLiteral("stopped")));
        retype(entry(&window.root, 1), QStringLiteral("3"));
        // With one song per batch, the run is still on the first of its three when Stop is
        // pressed.
        retype(entry(&window.root, 2), QStringLiteral("1"));

        QTest::mouseClick(window.app->start, Qt::LeftButton);
        // Stop has to land after a task was sent; pressed earlier, it would test a run with
        // nothing under way.
        QTRY_VERIFY_WITH_TIMEOUT(
            window.app->log_widget->toPlainText().contains(QStringLiteral("Enviada: ")),
            RUN_BOUND_MS);
        QTest::mouseClick(window.app->stop, Qt::LeftButton);
        // This status is only passing, so it is read right after the click, before the event loop
        // can bring the final one.
        QCOMPARE(card_texts(window.app->bar).value(2),
                 QStringLiteral("Deteniendo después de la tarea actual…"));
        QVERIFY(!window.app->stop->isEnabled());
        QCOMPARE(painted_fill(window.app->stop), QStringLiteral("#35101f"));

        // The bound of 60 s is far below the task's 600 s, so reaching this status also shows that
        // stopping doesn't wait for the song to be finished.
        QTRY_COMPARE_WITH_TIMEOUT(window.app->status.get(), QStringLiteral("Proceso detenido"),
                                  RUN_BOUND_MS);
        QCOMPARE(card_value(&window.root, QStringLiteral("Completadas")), QStringLiteral("0"));
        QVERIFY(window.app->start->isEnabled());
        QCOMPARE(painted_fill(window.app->start), QStringLiteral("#8b3dff"));
    }

    // The message about songs an earlier run left names this layout's own Start button.
    void pending_songs_name_the_start_button()
    {
        // The journal has to be in place before the window is built, since the window reports the
        // songs left over without anything being pressed. Its folder may not exist yet in a fresh
        // home; create_directories accepts one that does.
        const std::filesystem::path journal = morvesk::state::journal_file();
        std::filesystem::create_directories(journal.parent_path());
        QFile file(QString::fromStdString(journal.string()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"record":"submitted","task_id":"t1","title":"Luna","output":"/tmp","time":1765000000,"owner":"gone"})"
                   "\n");
        // QFile buffers what it writes; closing puts the record on disk before the window is
        // built.
        file.close();

        morvesk::sim::Simulator service;
        Window window(service, home_.filePath(QStringLiteral("out")));
        QTRY_VERIFY_WITH_TIMEOUT(
            window.app->log_widget->toPlainText().contains(QStringLiteral(
                "Hay 1 canciones pendientes de una ejecución anterior; se descargarán al pulsar "
                "«Iniciar generación».")),
            RUN_BOUND_MS);
        // The home is shared, so a journal left here would give the windows of later tests a
        // pending song as well.
        QVERIFY(file.remove());
    }

    void layout_at_every_size_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("folder");
        const struct {
            const char* name;
            QSize size;
        } sizes[] = {{"1240 x 820", {1240, 820}}, {"smallest", {1000, 700}},
                     {"maximised", {1920, 1080}}};
        // The long folders differ in where they can wrap: the second, 353 characters, has spaces,
        // while the third, 289 characters, is one unbroken word that only fits if it is broken
        // inside.
        const struct {
            const char* name;
            QString folder;
        } folders[] = {
            {"short", QStringLiteral("/home/ana/Música/SunoAPI")},
            {"words", QStringLiteral("/home/ana/Música/") +
                          QStringLiteral("canciones nuevas del verano ").repeated(12)},
            {"no break point",
             QStringLiteral("/") + QStringLiteral("cancionesnuevasdelverano").repeated(12)},
        };
        // Every size is paired with every folder, 3 x 3 = 9 rows, each named after both so that a
        // failure tells which pair it was.
        for (const auto& size : sizes) {
            for (const auto& folder : folders) {
                QTest::addRow("%s, %s folder", size.name, folder.name) << size.size << folder.folder;
            }
        }
    }

    // The main column stays right of the sidebar and within its frame, and the folder card
    // holds every line of the path, wrapped by 700 px.
    void layout_at_every_size()
    {
        QFETCH(QSize, size);
        QFETCH(QString, folder);
        morvesk::sim::Simulator service;
        Window window(service, folder);
        window.root.resize(size);
        // Geometry is only reliable once the window is on screen and its layout has run.
        QVERIFY(QTest::qWaitForWindowExposed(&window.root));

        auto* main_content = window.root.findChild<QWidget*>(QStringLiteral("main_content"));
        auto* sidebar_content = window.root.findChild<QWidget*>(QStringLiteral("sidebar_content"));
        // These steps follow the nesting of the window: the main column's frame is the direct
        // parent of its content, the sidebar two levels above its own. Another container in
        // between would make the width checks measure the wrong widget.
        QWidget* viewport = main_content->parentWidget();
        QWidget* sidebar = sidebar_content->parentWidget()->parentWidget();
        QTRY_COMPARE(main_content->width(), viewport->width());
        QCOMPARE(sidebar->width(), 246);

        // Labels sit in different parents, so all edges are mapped to the window's coordinates
        // before they are compared.
        const int sidebar_right = sidebar->mapTo(&window.root, QPoint(sidebar->width(), 0)).x();
        const int viewport_right = viewport->mapTo(&window.root, QPoint(viewport->width(), 0)).x();
        for (QLabel* label : main_content->findChildren<QLabel*>()) {
            const int left = label->mapTo(&window.root, QPoint(0, 0)).x();
            QVERIFY2(left >= sidebar_right && left + label->width() <= viewport_right,
                     qPrintable(QStringLiteral("\"%1\" spans %2…%3, the column %4…%5")
                                    .arg(label->text().left(40)).arg(left)
                                    .arg(left + label->width()).arg(sidebar_right)
                                    .arg(viewport_right)));
        }

        // Found by the full path, so a path shortened with an ellipsis leaves this null and fails
        // below.
        QLabel* text = nullptr;
        for (QLabel* label : main_content->findChildren<QLabel*>()) {
            if (label->text() == folder)
                text = label;
        }
        QVERIFY(text);
        const QFontMetrics metrics(text->font());
        const int line = std::min(text->contentsRect().width(), 700);
        // Rounds up to whole lines: a path 1500 px long in a label 900 px wide gives line = 700
        // and (1500 + 699) / 700 = 3. Breaking at spaces can take more lines than this, so the
        // height check is a lower bound.
        const int lines = std::max(1, (metrics.horizontalAdvance(folder) + line - 1) / line);
        QVERIFY2(text->contentsRect().height() >= lines * metrics.height(),
                 qPrintable(QStringLiteral("%1 px for %2 lines").arg(text->height()).arg(lines)));
        // geometry() is in the parent's coordinates, hence the comparison with the parent's rect()
        // and not its geometry().
        QVERIFY(text->parentWidget()->rect().contains(text->geometry()));
    }

    // "Ver" and "Ocultar" both fit the key button, with or without the keyboard's ring.
    void key_button_fits_both_labels()
    {
        morvesk::sim::Simulator service;
        Window window(service, home_.filePath(QStringLiteral("out")));
        // A widget has the keyboard focus only in the active window, so without this the focused
        // pass would measure an unfocused button.
        QApplication::setActiveWindow(&window.root);
        QVERIFY(QTest::qWaitForWindowActive(&window.root));
        QPushButton* reveal = button_labelled(&window.root, QStringLiteral("Ver"));
        QVERIFY(reveal);
        for (const bool focused : {false, true}) {
            if (focused)
                reveal->setFocus(Qt::TabFocusReason);
            // Two clicks per pass take the label from "Ver" to "Ocultar" and back, so the next
            // pass starts from the same state.
            for (const QString& label : {QStringLiteral("Ocultar"), QStringLiteral("Ver")}) {
                QTest::mouseClick(reveal, Qt::LeftButton);
                QCOMPARE(reveal->text(), label);
                // Asks the style for the room it leaves inside border and padding. initFrom copies
                // only what every widget has, so the text is added by hand, and hovering is set as
                // a flag instead of moving the mouse.
                QStyleOptionButton option;
                option.initFrom(reveal);
                option.text = reveal->text();
                for (const bool hovered : {false, true}) {
                    option.state.setFlag(QStyle::State_MouseOver, hovered);
                    const QRect room =
                        reveal->style()->subElementRect(QStyle::SE_PushButtonContents, &option, reveal);
                    const int needed = QFontMetrics(reveal->font()).horizontalAdvance(label);
                    QVERIFY2(room.width() >= needed,
                             qPrintable(QStringLiteral("%1: %2 px for %3 px of text")
                                            .arg(label).arg(room.width()).arg(needed)));
                }
            }
        }
    }

    // Tab visits what the user sees, in reading order; Space and Enter press the button
    // that has the keyboard.
    void keyboard()
    {
        morvesk::sim::Simulator service;
        Window window(service, home_.filePath(QStringLiteral("out")));
        QApplication::setActiveWindow(&window.root);
        QVERIFY(QTest::qWaitForWindowActive(&window.root));
        QPushButton* reveal = button_labelled(&window.root, QStringLiteral("Ver"));
        // The first field stands again at the end: Tab must come back to it, which shows that
        // there is no further stop after the log.
        const QList<QWidget*> expected = {
            entry(&window.root, 0),
            reveal,
            entry(&window.root, 1),
            entry(&window.root, 2),
            window.app->wav_box,
            window.app->stems_box,
            window.app->start,
            button_labelled(&window.root, QStringLiteral("Elegir carpeta")),
            window.app->log_widget,  // Stop is disabled
            entry(&window.root, 0),
        };
        entry(&window.root, 0)->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < expected.size(); ++i) {
            QWidget* focused = QApplication::focusWidget();
            // Also the guard for the key press below: with no focused widget the check fails and
            // returns before a null pointer is used.
            QVERIFY2(focused == expected[i],
                     qPrintable(QStringLiteral("stop %1 is a %2").arg(i).arg(
                         focused ? focused->metaObject()->className() : "nothing")));
            QTest::keyClick(focused, Qt::Key_Tab);
        }

        reveal->setFocus(Qt::TabFocusReason);
        // Each press toggles the button, so the expected labels alternate and depend on this
        // order. Key_Return is the main key and Key_Enter the one on the keypad.
        const struct {
            Qt::Key key;
            const char* label;
        } presses[] = {{Qt::Key_Space, "Ocultar"}, {Qt::Key_Return, "Ver"}, {Qt::Key_Enter, "Ocultar"}};
        for (const auto& press : presses) {
            QTest::keyClick(reveal, press.key);
            QCOMPARE(reveal->text(), QString::fromUtf8(press.label));
        }
    }

    // A focused entry gets the accent border; a focused button a light ring, also on the
    // purple Start.
    void focus_is_visible()
    {
        morvesk::sim::Simulator service;
        Window window(service, home_.filePath(QStringLiteral("out")));
        QApplication::setActiveWindow(&window.root);
        QVERIFY(QTest::qWaitForWindowActive(&window.root));
        // The middle of the top row lies on the border and clear of rounded corners, where the
        // background could show through.
        const auto top_edge = [](QWidget* widget) {
            const QImage pixels = widget->grab().toImage();
            return pixels.pixelColor(pixels.width() / 2, 0);
        };
        QLineEdit* total = entry(&window.root, 1);
        // Focus goes to Start and then to the entry, so each is sampled once with and once without
        // it. Sampling before moving the focus matters: the idle entry can only be seen while
        // Start has it.
        window.app->start->setFocus(Qt::TabFocusReason);
        const QColor entry_idle = top_edge(total);
        const QColor start_focused = top_edge(window.app->start);
        total->setFocus(Qt::TabFocusReason);
        const QColor entry_focused = top_edge(total);
        const QColor start_idle = top_edge(window.app->start);

        QCOMPARE(entry_idle.name(), QStringLiteral("#30253f"));
        QCOMPARE(entry_focused.name(), QStringLiteral("#914bff"));
        QCOMPARE(start_idle.name(), QStringLiteral("#914bff"));
        QCOMPARE(start_focused.name(), QStringLiteral("#f6f0ff"));

        // The log is a Tab stop too.
        QPlainTextEdit* log = window.app->log_widget;
        // Taken while the entry still holds the focus, so this is the log's idle border.
        const QColor log_idle = top_edge(log);
        log->setFocus(Qt::TabFocusReason);
        QCOMPARE(log_idle.name(), QStringLiteral("#100b18"));
        QCOMPARE(top_edge(log).name(), QStringLiteral("#914bff"));
    }

    // A resize rewraps the lines; the view still ends on the newest one, unless the user
    // had scrolled back to read.
    void log_shows_newest_line_after_resize()
    {
        morvesk::sim::Simulator service;
        Window window(service, home_.filePath(QStringLiteral("out")));
        QVERIFY(QTest::qWaitForWindowExposed(&window.root));
        QPlainTextEdit* log = window.app->log_widget;
        QStringList lines;
        // Each line is a short prefix and 240 characters of text, meant to wrap differently at the
        // two widths and to overflow the view.
        for (int i = 0; i < 80; ++i)
            lines << QStringLiteral("Línea %1: ").arg(i) + QStringLiteral("texto largo ").repeated(20);
        window.app->write_log_lines(lines);
        QScrollBar* scroll = log->verticalScrollBar();
        QCOMPARE(scroll->value(), scroll->maximum());

        window.root.resize(window.root.minimumSize());
        // Without this, a scroll bar with no range would pass the next check trivially, as 0
        // equals 0.
        QTRY_VERIFY(scroll->maximum() > 0);
        QTRY_COMPARE(scroll->value(), scroll->maximum());
        window.root.resize(1240, 820);
        QTRY_COMPARE(scroll->value(), scroll->maximum());

        scroll->setValue(scroll->maximum() / 2);
        const int reading = scroll->value();
        window.root.resize(window.root.minimumSize());
        // A fixed wait, because the check is that something does not happen: a polling one would
        // succeed at once, before the resize could move the view.
        QTest::qWait(50);
        QVERIFY2(scroll->value() < scroll->maximum(), "jumped to the end while the user read");
        QVERIFY(reading > 0);
    }

    // Qt's own dialogs read Spanish, from the catalogue installed beside the program.
    void qt_dialogs_in_spanish()
    {
        // Checked on its own first, so that a catalogue that was not installed fails with its path
        // and not as a loading error.
        const QString beside = QCoreApplication::applicationDirPath() +
                               QStringLiteral("/translations/qtbase_es.qm");
        QVERIFY2(QFile::exists(beside), qPrintable(beside));
        QVERIFY(load_spanish_qt_texts(*qApp));

        // Built after the catalogue is loaded, since a dialog's texts are looked up when its
        // buttons are made.
        QMessageBox error(QMessageBox::Critical, QStringLiteral("Título"), QStringLiteral("Mensaje"),
                          QMessageBox::Ok);
        QCOMPARE(error.button(QMessageBox::Ok)->text(), QStringLiteral("Aceptar"));

        QFileDialog chooser(nullptr, QStringLiteral("Elegir carpeta"));
        // Only Qt's own dialog has button widgets to search; a native one would leave the list
        // empty.
        chooser.setOption(QFileDialog::DontUseNativeDialog);
        chooser.setFileMode(QFileDialog::Directory);
        chooser.setOption(QFileDialog::ShowDirsOnly);
        QStringList buttons;
        for (const QAbstractButton* button : chooser.findChildren<QAbstractButton*>())
            buttons << button->text();
        // The shortcut mark "&" depends on the platform and style, so both spellings are accepted
        // here and both English ones ruled out below.
        QVERIFY2(buttons.contains(QStringLiteral("&Cancelar")) || buttons.contains(QStringLiteral("Cancelar")),
                 qPrintable(buttons.join(QStringLiteral(" | "))));
        QVERIFY(!buttons.contains(QStringLiteral("&Cancel")) && !buttons.contains(QStringLiteral("Cancel")));
    }

    // Every control is named in Spanish for a screen reader, each field by its caption, and
    // the bars tell their value.
    void screen_reader_sees_every_control()
    {
        using namespace morvesk::ui::test_support;
        morvesk::sim::Simulator service;
        Window window(service, home_.filePath(QStringLiteral("out")));
        QWidget* root = &window.root;
        ModernApp& app = *window.app;
        QPushButton* reveal = button_labelled(root, QStringLiteral("Ver"));
        const Spoken table[] = {
            {entry(root, 0), "API Key de Suno", QAccessible::EditableText},
            {entry(root, 1), "Canciones a generar", QAccessible::EditableText},
            {entry(root, 2), "Canciones por lote (máximo 20)", QAccessible::EditableText},
            {app.start, "Iniciar generación", QAccessible::Button},
            {app.stop, "Detener", QAccessible::Button},
            {button_labelled(root, QStringLiteral("Elegir carpeta")), "Elegir carpeta", QAccessible::Button},
            {reveal, "Mostrar la API Key", QAccessible::Button},
            {app.bar, "Progreso de la generación", QAccessible::ProgressBar},
            {app.sidebar_bar, "Progreso en el panel lateral", QAccessible::ProgressBar},
            {app.log_widget, "Registro de actividad", QAccessible::EditableText},
        };
        for (const Spoken& expected : table) {
            check_spoken(expected);
            // A failed check inside a helper returns only from the helper, so the test has to stop
            // itself; otherwise one fault would go on through the rest of the table.
            if (QTest::currentTestFailed())
                return;
        }
        // The link to the caption is checked apart from the spoken name, because the two differ:
        // the captions on screen are in capitals and the third is worded differently.
        check_labelled_by(entry(root, 0), QStringLiteral("API KEY DE SUNO"));
        check_labelled_by(entry(root, 1), QStringLiteral("CANCIONES A GENERAR"));
        check_labelled_by(entry(root, 2), QStringLiteral("CANCIONES POR LOTE · MÁX. 20"));

        // The spoken name must change with what the next click will do, and says more than the
        // bare "Ocultar" on the button.
        QTest::mouseClick(reveal, Qt::LeftButton);
        check_spoken({reveal, "Ocultar la API Key", QAccessible::Button});

        // 1 of 3 is 33.3…%, which the bars report as the whole number 33.
        app.draw_progress(1, 3);
        check_progress_value(app.bar, 33);
        check_progress_value(app.sidebar_bar, 33);
    }

    // Enter in a field of the settings card does what Start does.
    void enter_starts_a_run()
    {
        morvesk::sim::Options options;
        options.versions = 1;
        options.audio_seconds = 0.2;
        options.task_duration = 100ms;
        morvesk::sim::Simulator service(options);
        Window window(service, home_.filePath(QStringLiteral("enter")));
        QLineEdit* batch_field = entry(&window.root, 2);
        retype(entry(&window.root, 1), QStringLiteral("1"));
        retype(batch_field, QStringLiteral("1"));
        // Start being disabled right after the key shows that Enter began the run. The wait for
        // its end then keeps the window alive until the run is over.
        QTest::keyClick(batch_field, Qt::Key_Return);
        QVERIFY(!window.app->start->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(window.app->status.get(), QStringLiteral("Proceso finalizado"), RUN_BOUND_MS);
    }

private:
    // Removed from disk with the test object. The tests that start a run each use a folder of
    // their own in it (run, stopped, enter), so songs from one can't be mistaken for another's;
    // "out" is for those that start none.
    QTemporaryDir home_;
};

int main(int argc, char** argv)
{
    // The application has to exist before any widget or pixmap, and the appearance is applied
    // before the first window is built. The test object comes last, so it goes before the
    // application does.
    QApplication application(argc, argv);
    apply_dark_appearance(application);
    ModernWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "modern_window_test.moc"
