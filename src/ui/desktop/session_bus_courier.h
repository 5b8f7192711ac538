#pragma once

#include <QDBusMessage>

namespace morvesk::desktop {

// Sends to the session bus from a thread of its own, in order, without waiting for any
// answer: a bus that never answers holds up that thread, never the caller's. While it is
// held up, only the latest messages are kept.
void send_on_session_bus(QDBusMessage message);

}  // namespace morvesk::desktop
