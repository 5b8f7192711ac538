#include "ui/app/screen_fit.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace morvesk::ui {

namespace {

// Room kept around the window's frame: a little of the desktop showing.
constexpr int SIDE_MARGIN = 16;
constexpr int TITLE_BAR = 40;  // a frame not yet known: a title bar at 150 % with room to spare
// How long after showing a frame may still arrive from the window manager.
constexpr int FRAME_WAIT_MS = 3000;
constexpr int FRAME_POLL_MS = 100;

QScreen* opening_screen(QWidget& window)
{
    // Windows opens a new window on the monitor that holds the pointer.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    return screen != nullptr ? screen : window.screen();
}

// Watches a shown window until its frame is known, then moves it once if the frame leaves
// the available area.
class FrameFit : public QObject {
public:
    FrameFit(QWidget& window, QRect available) : QObject(&window), window_(&window), available_(available)
    {
        window.installEventFilter(this);
        // A window manager that keeps the client where it was asked to be sends no event
        // once it has framed it: look again until the frame is known.
        connect(&poll_, &QTimer::timeout, this, &FrameFit::check);
        poll_.start(FRAME_POLL_MS);
        QTimer::singleShot(FRAME_WAIT_MS, this, [this] { deleteLater(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (watched == window_ && (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize))
            QTimer::singleShot(0, this, [this] { check(); });
        return false;
    }

private:
    void check()
    {
        if (!window_ || !window_->isVisible() || window_->windowHandle() == nullptr) return;
        // The window's own frame, not the widget's copy of it, which is only read again
        // after a move.
        const QRect frame = window_->windowHandle()->frameGeometry();
        const QRect client = window_->geometry();
        if (frame == client) return;  // no frame yet
        const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                               frame.right() - client.right(), frame.bottom() - client.bottom());
        if (available_.adjusted(SIDE_MARGIN, SIDE_MARGIN, -SIDE_MARGIN, -SIDE_MARGIN).contains(frame)) {
            deleteLater();
            return;
        }
        const ScreenFit fit = fit_on_screen(window_->size(), window_->minimumSize(), available_, margins);
        window_->setMinimumSize(fit.minimum);
        window_->resize(fit.geometry.size());
        window_->move(fit.geometry.topLeft() - QPoint(margins.left(), margins.top()));  // the frame's corner
        deleteLater();
    }

    QPointer<QWidget> window_;
    QRect available_;
    QTimer poll_;
};

}  // namespace

ScreenFit fit_on_screen(QSize wanted, QSize minimum, const QRect& available, QMargins frame)
{
    const int top = frame.isNull() ? TITLE_BAR : frame.top();
    const QRect room = available.adjusted(SIDE_MARGIN + frame.left(), SIDE_MARGIN + top,
                                          -SIDE_MARGIN - frame.right(), -SIDE_MARGIN - frame.bottom());
    const QSize size = wanted.boundedTo(room.size());
    return {QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, room),
            minimum.boundedTo(room.size())};
}

void fit_to_screen(QWidget& window)
{
    QScreen* screen = opening_screen(window);
    if (screen == nullptr)
        return;
    const QRect available = screen->availableGeometry();
    const ScreenFit fit = fit_on_screen(window.size(), window.minimumSize(), available);
    window.setMinimumSize(fit.minimum);
    window.setGeometry(fit.geometry);
    new FrameFit(window, available);
}

}  // namespace morvesk::ui
