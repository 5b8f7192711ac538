#pragma once

#include <QLabel>

class QTextLayout;

namespace morvesk::ui {

// A label for text that may hold long unbroken runs, such as a folder path: lines break at
// word boundaries, or anywhere when a word is longer than the line, and never grow past
// the wrap width. Its height follows the wrapped text at whatever width it is given.
class WrappedText : public QLabel {
    Q_OBJECT
public:
    WrappedText(int wrap_width, QWidget* parent);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // One short line: the text wraps instead of widening whatever holds it.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int line_width(int width) const;
    // Lays the text out in lines of `width` pixels; returns the height taken.
    int lay_out(QTextLayout& layout, int width) const;

    int wrap_width_;
};

}  // namespace morvesk::ui
