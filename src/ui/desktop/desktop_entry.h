#pragma once

#include <QString>

namespace morvesk::desktop {

// The name the Linux package installs the desktop entry and the icon under; docks and
// notification services find the program by it.
inline const QString DESKTOP_ENTRY = QStringLiteral("io.github.morvesk.MusicGenerator");
inline const QString APP_NAME = QStringLiteral("Morvesk Music Generator");

}  // namespace morvesk::desktop
