#pragma once
// The window built the way the program's main builds it, for the window benchmarks.

#include <memory>

#include <QApplication>
#include <QWidget>

#include "ui/modern_ui/modern_app.h"

namespace bench {

// The application object with the dark appearance, as the program sets it up.
class Application {
public:
    Application(int& argc, char** argv);
    QApplication& qt() { return *application_; }

private:
    std::unique_ptr<QApplication> application_;
};

struct Window {
    explicit Window(morvesk::ui::AppConfig config = {});
    QWidget root;
    std::unique_ptr<morvesk::ui::ModernApp> app;
};

// Runs the event loop for that long.
void spin(int milliseconds);

}  // namespace bench
