#pragma once

#include <QLabel>
#include <QPixmap>

namespace morvesk::ui {

// The brand image at a fixed logical size, drawn from its large source at the pixel ratio
// of the screen the window is on, also after the window moves to a screen of another
// scale, so it stays sharp at 125 % and 150 %.
class BrandImage : public QLabel {
public:
    BrandImage(const QPixmap& source, int side, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void scale_for(qreal ratio);

    QPixmap source_;
    int side_;
};

}  // namespace morvesk::ui
