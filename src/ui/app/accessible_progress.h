#pragma once

class QWidget;

namespace morvesk::ui {

// Screen readers see a painted bar as a progress bar with its percentage. A widget takes
// part by declaring Q_CLASSINFO("accessible_role", "progress_bar") and a `ratio` property
// from 0 to 1; installing the factory more than once does nothing more.
void install_progress_accessibility();

// Tells listening screen readers the bar's new value.
void announce_progress(QWidget* bar);

}  // namespace morvesk::ui
