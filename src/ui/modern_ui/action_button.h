#pragma once

#include <QString>

#include "ui/app/config_button.h"

namespace morvesk::ui {

// How an action button looks; only the fill changes after it is made.
struct ButtonLook {
    QString fill;
    QString hover;
    QString border;  // empty: no border
    int radius = 11;
    int font_size = 13;
    bool bold = true;
    QString text = "#ffffff";
};

// The themed button. App recolours Start and Stop with config(state, bg);
// here bg becomes the fill, so that call works unchanged on this layout.
class ActionButton : public ConfigButton {
    Q_OBJECT
public:
    ActionButton(const QString& title, ButtonLook look, QWidget* parent = nullptr);

    void config(bool enabled, const QString& bg) override;
    const QString& fill() const { return look_.fill; }

private:
    void restyle();

    ButtonLook look_;
};

}  // namespace morvesk::ui
