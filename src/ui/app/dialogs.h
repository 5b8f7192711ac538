#pragma once

#include <QString>

class QWidget;

namespace morvesk::ui {

// The one seam through which the window asks the user something, so tests can answer.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void show_error(QWidget* parent, const QString& title, const QString& message);
    // The chosen folder, or the empty text when the chooser was cancelled.
    virtual QString choose_folder(QWidget* parent, const QString& start);
};

}  // namespace morvesk::ui
