/*
 * Provides an empty implementation, so the call changes nothing here.
 */
#include "ui/modern_ui/dark_title_bar.h"

namespace morvesk::ui {

void use_dark_title_bars(QApplication&) {}

}  // namespace morvesk::ui
