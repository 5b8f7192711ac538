#include "ui/app/wheel_scroller.h"

#include <QScrollBar>
#include <QWheelEvent>

namespace morvesk::ui {

WheelScroller::WheelScroller(QScrollBar* target, QObject* parent)
    : QObject(parent), target_(target)
{
}

bool WheelScroller::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel) {
        return QObject::eventFilter(watched, event);
    }
    const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
    if (delta == 0) {
        return QObject::eventFilter(watched, event);
    }
    // Integer division truncates toward zero, which is the rule.
    const int units = -delta / 120;
    target_->setValue(target_->value() + units * UNIT_PX);
    // Consumed even when it moves nothing, so the scroll area adds no pixel scrolling.
    return true;
}

}  // namespace morvesk::ui
