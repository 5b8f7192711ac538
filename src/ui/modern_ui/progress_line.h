#pragma once

#include <QColor>
#include <QWidget>

namespace morvesk::ui {

// A slim rounded bar showing a fraction from 0 to 1.
class ProgressLine : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("accessible_role", "progress_bar")
    Q_PROPERTY(double ratio READ ratio)
public:
    ProgressLine(int height, const QColor& fill, const QColor& trough, QWidget* parent = nullptr);

    // Values outside 0…1 are clamped.
    void set(double ratio);
    double ratio() const { return ratio_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QColor trough_;
    double ratio_ = 0.0;
};

}  // namespace morvesk::ui
