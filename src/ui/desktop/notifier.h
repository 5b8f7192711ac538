#pragma once

#include <functional>
#include <memory>

#include <QIcon>
#include <QString>

namespace morvesk::desktop {

// A system notification, through the desktop's own service; nothing, silently, where
// there is none. Never blocks the caller.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void notify(const QString& title, const QString& body) = 0;
    // The same with one thing to do from it: the desktop's action button where it has one,
    // a click on the message where it has none. `act` runs on the caller's thread.
    virtual void notify(const QString& title, const QString& body, const QString& action,
                        std::function<void()> act)
    {
        (void)action;
        (void)act;
        notify(title, body);
    }
};

// `icon` is what a leaf that draws its own icon shows (the window's).
std::unique_ptr<Notifier> make_notifier(const QIcon& icon);

}  // namespace morvesk::desktop
