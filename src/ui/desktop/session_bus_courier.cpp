#include "ui/desktop/session_bus_courier.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <QDBusConnection>

namespace morvesk::desktop {
namespace {

// Enough for every update of a run's end; older ones are stale by then.
constexpr std::size_t KEPT_MESSAGES = 32;

struct Outbox {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<QDBusMessage> messages;
};

void deliver(const std::shared_ptr<Outbox>& outbox)
{
    for (;;) {
        QDBusMessage message;
        {
            std::unique_lock lock(outbox->mutex);
            outbox->arrived.wait(lock, [&] { return !outbox->messages.empty(); });
            message = std::move(outbox->messages.front());
            outbox->messages.pop_front();
        }
        // The first use connects to the bus, which is where a wedged bus holds on for ever.
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) bus.send(message);
    }
}

std::shared_ptr<Outbox> outbox()
{
    // The thread keeps its own share: it is never waited for, and outlives the statics.
    static const std::shared_ptr<Outbox> made = [] {
        auto box = std::make_shared<Outbox>();
        std::thread(deliver, box).detach();
        return box;
    }();
    return made;
}

}  // namespace

void send_on_session_bus(QDBusMessage message)
{
    const std::shared_ptr<Outbox> box = outbox();
    std::lock_guard lock(box->mutex);
    if (box->messages.size() >= KEPT_MESSAGES) box->messages.pop_front();
    box->messages.push_back(std::move(message));
    box->arrived.notify_one();
}

}  // namespace morvesk::desktop
