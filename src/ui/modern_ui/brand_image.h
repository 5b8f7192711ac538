#pragma once

#include <QLabel>
#include <QPixmap>
#include <QString>

namespace morvesk::ui {

// The brand image at a fixed logical size, drawn from its large source at the pixel ratio
// of the screen the window is on, also after the window moves to a screen of another
// scale, so it stays sharp at 125 % and 150 %.
class BrandImage : public QLabel {
public:
    // Null when the image cannot be read. At a scale of 100 % the copy drawn beforehand at
    // the shown size ("<name>-<side>.png" beside the source) is taken when there is one:
    // the same pixels, without decoding the large source.
    static BrandImage* make(const QString& source_file, int side, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BrandImage(const QString& source_file, QPixmap source, int side, QWidget* parent);
    void scale_for(qreal ratio);

    QString source_file_;
    QPixmap source_;  // read when first needed
    int side_;
};

}  // namespace morvesk::ui
