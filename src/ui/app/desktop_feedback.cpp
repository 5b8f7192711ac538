#include "ui/app/desktop_feedback.h"

#include "ui/app/end_notice.h"

#include <utility>
#include <variant>

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace morvesk::ui {

DesktopFeedback::DesktopFeedback(RunController& controller, QWidget& window, std::function<void()> open_folder)
    : QObject(&window),
      window_(window),
      notifier_(desktop::make_notifier(window.windowIcon())),
      open_folder_(std::move(open_folder))
{
    window_.installEventFilter(this);
    connect(&controller, &RunController::started, this, [this] {
        ratio_ = 0;
        stopping_ = waiting_ = false;
        show_running();
    });
    connect(&controller, &RunController::told, this, [this](const RunEvent& event) {
        if (const auto* progress = std::get_if<ProgressEvent>(&event)) {
            ratio_ = progress->total > 0 ? static_cast<double>(progress->done) / progress->total : 0;
            show_running();
        } else if (const auto* wait = std::get_if<NetworkWaitEvent>(&event)) {
            waiting_ = wait->waiting;
            show_running();
        }
    });
    connect(&controller, &RunController::stopping, this, [this] {
        stopping_ = true;
        show_running();
    });
    connect(&controller, &RunController::finished, this, &DesktopFeedback::finish);
}

void DesktopFeedback::show(desktop::TaskbarState state)
{
    // The handle is taken from the top-level window, as `window_` may be a widget inside it.
    if (!taskbar_) taskbar_ = desktop::make_taskbar_progress(window_.window()->winId());
    taskbar_->show(state, ratio_);
    failure_shown_ = state == desktop::TaskbarState::failed;
}

void DesktopFeedback::show_running()
{
    // Two separate flags: when a network wait ends during a stop, the button still shows paused.
    show(stopping_ || waiting_ ? desktop::TaskbarState::paused : desktop::TaskbarState::running);
}

void DesktopFeedback::finish(const DoneEvent& done)
{
    // A run the user stopped is not a failure to point at.
    show(done.songs_missing && !stopping_ ? desktop::TaskbarState::failed : desktop::TaskbarState::idle);
    if (window_.isActiveWindow()) return;
    const EndNotification told =
        end_notification(done.saved, done.requested, done.songs_missing, done.end, done.songs_left_pending);
    if (open_folder_)
        notifier_->notify(told.title, told.body, QStringLiteral("Abrir carpeta"), open_folder_);
    else
        notifier_->notify(told.title, told.body);
    QApplication::alert(&window_);
}

bool DesktopFeedback::eventFilter(QObject* watched, QEvent* event)
{
    // Coming back to the window is seeing how the run ended.
    if (watched == &window_ && event->type() == QEvent::WindowActivate && failure_shown_) {
        show(desktop::TaskbarState::idle);
    }
    // The event is only observed; the window still receives it.
    return QObject::eventFilter(watched, event);
}

}  // namespace morvesk::ui
