#pragma once

class QWidget;

namespace morvesk::ui {

// Asks the system for a dark title bar where it draws one of its own (Windows 10 20H1
// and later); elsewhere the window manager decides.
void use_dark_title_bar(QWidget& window);

}  // namespace morvesk::ui
