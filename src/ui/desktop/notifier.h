#pragma once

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
};

// `icon` is what a leaf that draws its own icon shows (the window's).
std::unique_ptr<Notifier> make_notifier(const QIcon& icon);

}  // namespace morvesk::desktop
