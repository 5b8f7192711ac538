#pragma once

#include <QPushButton>
#include <QString>

namespace morvesk::ui {

// A button whose state and background are set in one call, as App recolours
// Start and Stop the same way in every layout.
//
// Every button of the window is reached with Tab and pressed with Space or Enter. A click
// leaves the focus where it was, so a button's focus ring only ever marks the keyboard's
// place.
class ConfigButton : public QPushButton {
    Q_OBJECT
public:
    explicit ConfigButton(const QString& text, QWidget* parent = nullptr) : QPushButton(text, parent)
    {
        setFocusPolicy(Qt::TabFocus);
        setAutoDefault(true);  // outside a dialog, Enter only presses buttons that are
    }
    virtual void config(bool enabled, const QString& bg) = 0;
};

}  // namespace morvesk::ui
