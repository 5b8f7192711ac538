#pragma once

#include <QFont>
#include <QString>

class QApplication;

namespace morvesk::ui {

inline constexpr char UI_FONT[] = "Segoe UI";
inline constexpr char TEXT_COLOUR[] = "#f6f0ff";
// The keyboard's place on a button: light enough to show on the purple fill too.
inline constexpr char FOCUS_RING[] = "#f6f0ff";
// What the dark theme gives text on a disabled button.
inline constexpr char DISABLED_TEXT[] = "#999999";

// Style sheet declarations for a font; sizes are pixels so the window looks the same at
// any screen resolution.
QString font_css(int size, bool bold, const QString& family = UI_FONT);

// The same font as a QFont, for widgets that are not styled by a sheet.
QFont pixel_font(int size, bool bold, const QString& family = UI_FONT);

// The three entries of the settings card, with the accent border while one has the focus.
QString entry_css();

// Close faces for the Windows fonts the layout is measured in, where they are missing:
// a wider face would push the captions past the 246 px sidebar.
void add_font_fallbacks();

// The slim scroll bars of the sidebar, the main area and the log.
QString scrollbar_css();

// Fusion with a dark palette, for whatever the style sheets leave unstyled.
void apply_dark_appearance(QApplication& application);

}  // namespace morvesk::ui
