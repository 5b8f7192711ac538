#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "simulator/simulator.h"
#include "support/temp_dir.h"
#include "ui/app/app.h"

class QLineEdit;
class QAbstractButton;

namespace morvesk::ui::test {

// How long a test waits for a run to end; only catches a hang.
inline constexpr int RUN_BOUND_MS = 30000;

// Answers the window's questions the way a test says.
class ScriptedDialogs : public Dialogs {
public:
    struct Error {
        QString title;
        QString message;
    };
    void show_error(QWidget* parent, const QString& title, const QString& message) override;
    QString choose_folder(QWidget* parent, const QString& start) override;

    std::vector<Error> errors;
    QString next_folder;  // empty: the chooser is cancelled
};

// Gives the test its own HOME and APPDATA, so the user's settings are never read or
// written, and puts the old values back at the end. On Windows it also empties the
// test's own Credential Manager entry at both ends.
class IsolatedHome {
public:
    IsolatedHome();
    ~IsolatedHome();
    IsolatedHome(const IsolatedHome&) = delete;
    IsolatedHome& operator=(const IsolatedHome&) = delete;

    const std::filesystem::path& path() const { return dir_.path(); }

private:
    morvesk::test::TempDir dir_;
    std::optional<QByteArray> old_home_;
    std::optional<QByteArray> old_appdata_;
};

// Timings of a run that takes moments instead of minutes.
Timings fast_timings();
sim::Options fast_service();

// A shown base window on its App, talking to `base_url`; `adjust` changes the rest of
// its configuration.
struct Window {
    explicit Window(const std::string& base_url, Timings timings = fast_timings(),
                    const std::function<void(AppConfig&)>& adjust = {});
    ~Window();

    QWidget root;
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::unique_ptr<App> app;

    QLineEdit* entry(const char* name) const;
    // Replaces the entry's text the way a user does: select everything, then type.
    void type(const char* entry_name, const QString& text) const;
    void click(QAbstractButton* button) const;
    QAbstractButton* button_labelled(const QString& text) const;
    // The log's lines without their time stamps.
    QStringList log_texts() const;
    bool logged(const QString& text) const { return log_texts().contains(text); }
};

// Every value the variable takes from now on.
class Recorder : public QObject {
public:
    explicit Recorder(TextVar& variable);
    QStringList values;
};

}  // namespace morvesk::ui::test
