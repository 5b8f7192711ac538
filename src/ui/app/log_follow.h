#pragma once

class QPlainTextEdit;

namespace morvesk::ui {

// A log scrolled to its end stays there when a resize rewraps its lines; one scrolled
// back by the user stays where the user left it.
void keep_newest_line_in_view(QPlainTextEdit& log);

}  // namespace morvesk::ui
