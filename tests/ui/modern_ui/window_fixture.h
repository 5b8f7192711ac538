#pragma once

#include <memory>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include "simulator/simulator.h"
#include "ui/modern_ui/modern_app.h"

namespace morvesk::ui::testing {

// Fails the test on any dialog: the runs here are all valid.
class NoDialogs : public Dialogs {
public:
    void show_error(QWidget*, const QString& title, const QString& message) override;
    QString choose_folder(QWidget*, const QString&) override { return {}; }
};

// Timings short enough for a run of a few songs in well under a second of waiting.
Timings quick_timings();

// Settings, default folders and the credential store's absence kept inside a temporary
// folder, so no test reads or writes the user's own.
void isolate_home(const QTemporaryDir& home);

// A shown modern window wired to the simulator, key and output folder filled in.
struct Window {
    Window(const sim::Simulator& service, const QString& output_folder);

    QWidget root;
    std::unique_ptr<ModernApp> app;
};

// Text of every label inside the widget's parent card, in the order they were made.
QStringList card_texts(const QWidget* inside_card);
// The other text on the two-label card titled title: a counter's value, the folder.
QString card_value(const QWidget* root, const QString& title);
// The fill the button shows, read from its pixels.
QString painted_fill(QPushButton* button);
// The entries of the settings card: key, total, batch.
QLineEdit* entry(const QWidget* root, int index);
QPushButton* button_labelled(const QWidget* root, const QString& text);
// Replaces an entry's text the way a user does: select all, type.
void retype(QLineEdit* field, const QString& text);

}  // namespace morvesk::ui::testing
