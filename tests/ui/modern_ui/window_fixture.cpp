/*
 * Puts a ModernApp window on screen against the simulator, then reads and drives its widgets.
 * isolate_home changes environment variables, which count only for code that reads them
 * afterwards, so it has to run before a Window is built. The lookups go by visible text or by
 * position among the children, so they follow the window's wording and order.
 */
#include "window_fixture.h"

#include <QFrame>
#include <QImage>
#include <QTest>

#include "support/shared_store.h"

namespace morvesk::ui::testing {

void NoDialogs::show_error(QWidget*, const QString& title, const QString& message)
{
    // QFAIL marks the test failed and returns from this method alone: the code that asked for the
    // dialog runs on.
    QFAIL(qPrintable(QStringLiteral("unexpected dialog: %1 — %2").arg(title, message)));
}

Timings quick_timings()
{
    using std::chrono::milliseconds;
    Timings t;
    t.submit_pause = milliseconds(10);
    t.retry_pause = milliseconds(10);
    t.poll_interval = milliseconds(50);
    t.deadline = milliseconds(60'000);
    t.create_timeout = milliseconds(10'000);
    t.status_timeout = milliseconds(10'000);
    t.download_timeout = milliseconds(10'000);
    return t;
}

void isolate_home(const QTemporaryDir& home)
{
    qputenv("HOME", home.path().toUtf8());
    qputenv("APPDATA", home.filePath(QStringLiteral("appdata")).toUtf8());
    // Windows' Credential Manager outlives the folder: no key of an earlier test.
    morvesk::test::forget_key_in_shared_store();
}

Window::Window(const sim::Simulator& service, const QString& output_folder)
{
    AppConfig config;
    config.timings = quick_timings();
    config.base_url = service.base_url();
    config.dialogs = std::make_shared<NoDialogs>();
    // The struct declares app after root, so app is destroyed first, while the widget it points to
    // still exists.
    app = make_app<ModernApp>(&root, std::move(config));
    app->api_key.set(QStringLiteral("demo-key"));
    app->output.set(output_folder);
    root.show();
}

QStringList card_texts(const QWidget* inside_card)
{
    QStringList texts;
    for (const QLabel* label : inside_card->parentWidget()->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

QString card_value(const QWidget* root, const QString& title)
{
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (label->text() != title)
            continue;
        for (const QString& text : card_texts(label)) {
            // The title's own label is among the card's texts and is skipped: a card reading
            // "Total", "12" gives "12".
            if (text != title)
                return text;
        }
    }
    return QStringLiteral("<no card %1>").arg(title);
}

QString painted_fill(QPushButton* button)
{
    // Halfway across, just under the top edge: clear of the border, the corners and the text.
    const QImage pixels = button->grab().toImage();
    return pixels.pixelColor(pixels.width() / 2, 4).name();
}

QLineEdit* entry(const QWidget* root, int index)
{
    // value() gives nullptr for an index out of range.
    return root->findChildren<QLineEdit*>().value(index);
}

QPushButton* button_labelled(const QWidget* root, const QString& text)
{
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

void retype(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    // Typing alone would replace the selection, but an empty text types nothing: this key is what
    // clears the field then.
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

}  // namespace morvesk::ui::testing
