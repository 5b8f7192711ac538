#pragma once

#include <QMargins>
#include <QString>

#include "ui/app/config_button.h"

namespace morvesk::ui {

struct ButtonColors {
    QString normal;
    QString hover;  // also the pressed background
    QString text;
    QString disabled;
    QString pressed_text;  // empty: the text colour
};

// The base layout's flat, borderless button with its own hover rule: entering an
// enabled button shows the hover colour; leaving shows the normal colour when enabled,
// else the disabled colour, which config() replaces when it disables the button.
class FlatButton : public ConfigButton {
    Q_OBJECT
public:
    FlatButton(const QString& text, ButtonColors colors, QMargins padding, QWidget* parent);

    void config(bool enabled, const QString& bg) override;
    const QString& background() const { return background_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void show_background(const QString& colour);

    ButtonColors colors_;
    QMargins padding_;
    QString background_;
};

}  // namespace morvesk::ui
