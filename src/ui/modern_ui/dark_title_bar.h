#pragma once

class QApplication;

namespace morvesk::ui {

// Asks the system for a dark title bar on every window of the application, its dialogs
// included, where it draws one of its own (Windows 10 20H1 and later); elsewhere the
// window manager decides.
void use_dark_title_bars(QApplication& application);

}  // namespace morvesk::ui
