#pragma once

#include <functional>

class QObject;
class QWidget;

namespace morvesk::ui {

// Runs `work` once, on the UI thread, right after `window` has painted its first frame: for
// start-up work the first frame does not show (the key's lookup loads the store's
// libraries). A window still hidden at the first turn of the event loop (a test's, one
// never shown) runs it then; a shown one that is not painted within a quarter of a second
// (a minimised start) runs it then too. Nothing runs once `context` is gone.
void after_first_frame(QWidget* window, QObject* context, std::function<void()> work);

}  // namespace morvesk::ui
