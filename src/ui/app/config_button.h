#pragma once

#include <QPushButton>
#include <QString>

namespace morvesk::ui {

// A button whose state and background are set in one call, as the controller recolours
// Start and Stop the same way in every layout.
class ConfigButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    virtual void config(bool enabled, const QString& bg) = 0;
};

}  // namespace morvesk::ui
