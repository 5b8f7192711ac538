#include "ui/app/log_follow.h"

#include <memory>

#include <QPlainTextEdit>
#include <QScrollBar>

namespace morvesk::ui {

void keep_newest_line_in_view(QPlainTextEdit& log)
{
    QScrollBar* scroll = log.verticalScrollBar();
    // A range that grows leaves the value where it was, so whether the view was at its
    // end has to be remembered from before the change.
    auto at_end = std::make_shared<bool>(true);
    QObject::connect(scroll, &QScrollBar::valueChanged, scroll,
                     [scroll, at_end](int value) { *at_end = value >= scroll->maximum(); });
    QObject::connect(scroll, &QScrollBar::rangeChanged, scroll, [scroll, at_end](int, int maximum) {
        if (*at_end)
            scroll->setValue(maximum);
    });
}

}  // namespace morvesk::ui
