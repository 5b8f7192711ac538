#include "ui/app/window_icon.h"

namespace morvesk::ui {

// The program's own .ico (IDI_ICON1), which Qt takes when no icon is set, holds every
// size the taskbar and Alt-Tab ask for at 100–200 %; one PNG would be stretched.
void set_window_icon(QWidget&, const QPixmap&) {}

}  // namespace morvesk::ui
