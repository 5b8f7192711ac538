#pragma once

#include <functional>

class QWidget;

namespace morvesk::ui {

class ModernApp;

// The whole program: dark appearance, the root window with a ModernApp on it, the event
// loop until the window is closed, then the end of the process without waiting for a
// worker. `started` runs once the window is shown (tests drive the real program with it).
[[noreturn]] void run_program(int argc, char** argv,
                              const std::function<void(ModernApp&, QWidget&)>& started = {});

}  // namespace morvesk::ui
