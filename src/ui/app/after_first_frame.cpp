#include "ui/app/after_first_frame.h"

#include <chrono>
#include <memory>
#include <utility>

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace morvesk::ui {
namespace {

constexpr std::chrono::milliseconds UNPAINTED_WAIT{250};

// Whichever way comes first runs the work; the others find it done.
struct Pending {
    std::function<void()> work;
    void run()
    {
        if (!work) return;
        auto once = std::move(work);
        work = nullptr;
        once();
    }
};

class FirstPaint final : public QObject {
public:
    FirstPaint(QWidget* window, QObject* context, std::shared_ptr<Pending> pending)
        : QObject(context), context_(context), pending_(std::move(pending))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Queued: the frame is finished and flushed before the work starts.
            QTimer::singleShot(0, context_, [pending = pending_] { pending->run(); });
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QObject* context_;
    std::shared_ptr<Pending> pending_;
};

}  // namespace

void after_first_frame(QWidget* window, QObject* context, std::function<void()> work)
{
    auto pending = std::make_shared<Pending>(Pending{std::move(work)});
    QTimer::singleShot(0, context, [window = QPointer<QWidget>(window), context, pending] {
        if (!window || !window->isVisible()) {
            pending->run();
            return;
        }
        new FirstPaint(window, context, pending);
        QTimer::singleShot(UNPAINTED_WAIT, context, [pending] { pending->run(); });
    });
}

}  // namespace morvesk::ui
