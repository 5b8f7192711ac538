#pragma once

#include <QColor>
#include <QFrame>

namespace morvesk::ui {

// A filled frame with a 1 px border; the border colour can change (focus of an entry).
class Card : public QFrame {
    Q_OBJECT
public:
    Card(const QColor& background, const QColor& border, QWidget* parent);

    QColor background() const { return background_; }
    QColor border() const { return border_; }
    void set_border(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor background_;
    QColor border_;
};

}  // namespace morvesk::ui
