#pragma once

#include <QObject>

class QScrollBar;

namespace morvesk::ui {

// Turns wheel events into whole scroll units of the main area: trunc(−delta ÷ 120)
// units of UNIT_PX each, so a half notch (±60) moves nothing.
class WheelScroller : public QObject {
    Q_OBJECT
public:
    static constexpr int UNIT_PX = 20;

    WheelScroller(QScrollBar* target, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QScrollBar* target_;
};

}  // namespace morvesk::ui
