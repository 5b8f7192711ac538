#pragma once

#include <memory>

#include <QtGui/qwindowdefs.h>

namespace morvesk::desktop {

enum class TaskbarState {
    idle,     // no progress shown
    running,  // the value, in the normal colour
    paused,   // the value, held: stopping or waiting for the network
    failed,   // the run ended with songs missing
};

// The progress the taskbar button (or the dock's launcher) shows for the window. A desktop
// that offers none makes this a no-op.
class TaskbarProgress {
public:
    virtual ~TaskbarProgress() = default;
    // `ratio` is 0..1 and is ignored when idle.
    virtual void show(TaskbarState state, double ratio) = 0;
};

// For the top-level window `window`; call on the UI thread.
std::unique_ptr<TaskbarProgress> make_taskbar_progress(WId window);

}  // namespace morvesk::desktop
