#pragma once

#include <functional>
#include <memory>

#include <QObject>

#include "ui/app/run_controller.h"
#include "ui/desktop/notifier.h"
#include "ui/desktop/taskbar_progress.h"

class QWidget;

namespace morvesk::ui {

// What the desktop shows of a run outside the window: the taskbar button's progress, and
// at the end, when the window is not the active one, a notification and a request for
// attention. An end with songs missing stays on the button until the user comes back to
// the window or starts again.
class DesktopFeedback : public QObject {
    Q_OBJECT
public:
    // `open_folder` opens the folder of the run that ended: the notification offers it.
    DesktopFeedback(RunController& controller, QWidget& window, std::function<void()> open_folder = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show(desktop::TaskbarState state);
    void show_running();
    void finish(const DoneEvent& done);

    QWidget& window_;
    std::unique_ptr<desktop::TaskbarProgress> taskbar_;  // made at the first run: it needs the window's handle
    std::unique_ptr<desktop::Notifier> notifier_;
    std::function<void()> open_folder_;
    double ratio_ = 0;
    bool stopping_ = false;
    bool waiting_ = false;
    bool failure_shown_ = false;
};

}  // namespace morvesk::ui
