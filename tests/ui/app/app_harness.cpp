/*
 * Supplies what the window tests stand on: a private home folder, scripted dialogs, short timings
 * and a shown window driven by simulated keys and clicks. An IsolatedHome has to exist before a
 * Window and outlive it, because it redirects the environment variables for the whole process.
 * Window fills an AppConfig, lets the test adjust it, and only then builds the App; afterwards
 * tests act through its helpers and read the App's variables and log.
 */
#include "app_harness.h"

#include <QAbstractButton>
#include <QFont>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSysInfo>
#include <QTest>

#include "support/shared_store.h"

namespace morvesk::ui::test {

namespace {

// Keeps an unset variable apart from one that is set but empty, so restore() can bring back either
// state.
std::optional<QByteArray> current(const char* name)
{
    if (!qEnvironmentVariableIsSet(name)) {
        return std::nullopt;
    }
    return qgetenv(name);
}

void restore(const char* name, const std::optional<QByteArray>& value)
{
    if (value) {
        qputenv(name, *value);
    } else {
        qunsetenv(name);
    }
}

}  // namespace

// Recording the error in place of a message box keeps the test from blocking on a dialog.
void ScriptedDialogs::show_error(QWidget* /*parent*/, const QString& title, const QString& message)
{
    errors.push_back({title, message});
}

QString ScriptedDialogs::choose_folder(QWidget* /*parent*/, const QString& /*start*/)
{
    return next_folder;
}

// The old values are read in the initializer list, before the body overwrites the variables.
IsolatedHome::IsolatedHome() : old_home_(current("HOME")), old_appdata_(current("APPDATA"))
{
    std::filesystem::create_directories(dir_.path() / "home");
    qputenv("HOME", QByteArray::fromStdString((dir_.path() / "home").string()));
    qputenv("APPDATA", QByteArray::fromStdString((dir_.path() / "appdata").string()));
    // Windows' Credential Manager outlives the folder: no key of an earlier test.
    morvesk::test::forget_key_in_shared_store();
}

// The variables are put back before the temporary folder, a member, is removed.
IsolatedHome::~IsolatedHome()
{
    restore("HOME", old_home_);
    restore("APPDATA", old_appdata_);
    morvesk::test::forget_key_in_shared_store();
}

Timings fast_timings()
{
    Timings timings;
    timings.submit_pause = std::chrono::milliseconds(0);
    timings.retry_pause = std::chrono::milliseconds(0);
    timings.poll_interval = std::chrono::milliseconds(20);
    timings.create_timeout = std::chrono::seconds(10);
    timings.status_timeout = std::chrono::seconds(10);
    timings.download_timeout = std::chrono::seconds(10);
    return timings;
}

sim::Options fast_service()
{
    sim::Options options;
    options.task_duration = std::chrono::milliseconds(50);
    return options;
}

Window::Window(const std::string& base_url, Timings timings,
               const std::function<void(AppConfig&)>& adjust)
{
    // Wine has no Segoe UI, and Qt's own font reader there (the offscreen platform's)
    // takes the first face it met for a missing one; Liberation Sans has the widths of
    // Windows' Arial. Where Segoe UI is installed this changes nothing.
    if (QSysInfo::productType() == QLatin1String("windows"))
        QFont::insertSubstitution(QStringLiteral("Segoe UI"), QStringLiteral("Liberation Sans"));
    AppConfig config;
    config.timings = timings;
    config.base_url = base_url;
    config.dialogs = dialogs;
    if (adjust)
        adjust(config);
    // The configuration is moved away here, so every setting must be in place before this call.
    app = make_app<App>(&root, std::move(config));
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
}

Window::~Window()
{
    // The App goes while its root widget is still alive.
    app.reset();
}

QLineEdit* Window::entry(const char* name) const
{
    return root.findChild<QLineEdit*>(QString::fromLatin1(name));
}

void Window::type(const char* entry_name, const QString& text) const
{
    QLineEdit* target = entry(entry_name);
    target->selectAll();
    // Typing an empty text would send no keys and leave the old text, so the selection is deleted
    // with Backspace.
    if (text.isEmpty()) {
        QTest::keyClick(target, Qt::Key_Backspace);
    } else {
        QTest::keyClicks(target, text);
    }
}

void Window::click(QAbstractButton* button) const
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// Needs the exact text, returns the first match, and gives null when there is none.
QAbstractButton* Window::button_labelled(const QString& text) const
{
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

QStringList Window::log_texts() const
{
    QStringList texts;
    const QStringList lines = app->log_widget->toPlainText().split(u'\n');
    for (const QString& line : lines) {
        // Eight characters of time and two spaces make 10; a shorter line becomes empty.
        texts.push_back(line.mid(10));  // "HH:MM:SS  "
    }
    return texts;
}

Recorder::Recorder(TextVar& variable)
{
    // Passing this as the context ends the connection together with the recorder.
    connect(&variable, &TextVar::changed, this, [this](const QString& value) {
        values.push_back(value);
    });
}

}  // namespace morvesk::ui::test
