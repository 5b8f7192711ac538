#pragma once

#include <QIcon>

namespace morvesk::desktop {

// What the tray shows: the window's icon, or the program's own (IDI_ICON1) when the window
// has none, as where the .ico resource gives the window its icon. Windows installs no tray
// icon without one, and then no message shows.
QIcon tray_icon(const QIcon& window_icon);

}  // namespace morvesk::desktop
