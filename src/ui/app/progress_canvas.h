#pragma once

#include <QColor>
#include <QWidget>

namespace morvesk::ui {

// The base layout's progress bar: a strip filled from the left for width × ratio.
class ProgressCanvas : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("accessible_role", "progress_bar")
    Q_PROPERTY(double ratio READ ratio)
public:
    ProgressCanvas(int height, const QColor& background, QWidget* parent);

    void set_ratio(double ratio);
    double ratio() const { return ratio_; }
    // Width of the filled part at the current size.
    int fill_width() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor background_;
    double ratio_ = 0.0;
};

}  // namespace morvesk::ui
