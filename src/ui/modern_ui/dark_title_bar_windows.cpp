#include "ui/modern_ui/dark_title_bar.h"

#include <windows.h>
#include <dwmapi.h>

#include <QWidget>

namespace morvesk::ui {

namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE, which older SDK headers do not name.
constexpr DWORD USE_IMMERSIVE_DARK_MODE = 20;

}  // namespace

void use_dark_title_bar(QWidget& window)
{
    const BOOL dark = TRUE;
    // Earlier Windows refuses the attribute and keeps its light bar: nothing else to do.
    DwmSetWindowAttribute(reinterpret_cast<HWND>(window.winId()), USE_IMMERSIVE_DARK_MODE, &dark,
                          sizeof dark);
}

}  // namespace morvesk::ui
