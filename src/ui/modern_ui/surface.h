#pragma once

#include <QColor>
#include <QFrame>

namespace morvesk::ui {

// A card: a rounded fill with a 1 px border, painted directly (a style sheet per card
// would cost its own parse and polish at start-up).
class Surface : public QFrame {
    Q_OBJECT
public:
    Surface(const QColor& fill, const QColor& border, int radius, QWidget* parent);

    const QColor& fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QColor border_;
    int radius_;
};

}  // namespace morvesk::ui
