#include "ui/app/desktop_feedback.h"

#include "ui/app/end_notice.h"

#include <algorithm>
#include <utility>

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
        stopping_ = waiting_ = songs_missing_ = false;
        end_ = RunEnd::finished;
        songs_left_pending_ = 0;
        show_running();
    });
    connect(&controller, &RunController::progress, this, [this](int done, int total) {
        ratio_ = total > 0 ? static_cast<double>(done) / total : 0;
        show_running();
    });
    connect(&controller, &RunController::stopping, this, [this] {
        stopping_ = true;
        show_running();
    });
    connect(&controller, &RunController::waiting_for_network, this, [this](bool waiting) {
        waiting_ = waiting;
        show_running();
    });
    connect(&controller, &RunController::outcome, this, [this](int saved, int total, bool songs_missing) {
        saved_ = saved;
        total_ = total;
        songs_missing_ = songs_missing;
    });
    connect(&controller, &RunController::ended, this, [this](RunEnd end, int songs_left_pending) {
        end_ = end;
        songs_left_pending_ = songs_left_pending;
    });
    connect(&controller, &RunController::finished, this, [this] { finish(); });
}

void DesktopFeedback::show(desktop::TaskbarState state)
{
    if (!taskbar_) taskbar_ = desktop::make_taskbar_progress(window_.window()->winId());
    taskbar_->show(state, ratio_);
    failure_shown_ = state == desktop::TaskbarState::failed;
}

void DesktopFeedback::show_running()
{
    show(stopping_ || waiting_ ? desktop::TaskbarState::paused : desktop::TaskbarState::running);
}

void DesktopFeedback::finish()
{
    // A run the user stopped is not a failure to point at.
    show(songs_missing_ && !stopping_ ? desktop::TaskbarState::failed : desktop::TaskbarState::idle);
    if (window_.isActiveWindow()) return;
    const EndNotification told = end_notification(saved_, total_, songs_missing_, end_,
                                                  static_cast<std::size_t>(std::max(songs_left_pending_, 0)));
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
    return QObject::eventFilter(watched, event);
}

}  // namespace morvesk::ui
