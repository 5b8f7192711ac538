#pragma once

#include "ui/app/app_version.h"

namespace morvesk::ui {

// The base window's named colours.
struct PaletteColors {
    const char* bg = "#090611";
    const char* sidebar = "#160d25";
    const char* panel = "#100a19";
    const char* panel_alt = "#1a1028";
    const char* input = "#0d0814";
    const char* line = "#3a2354";
    const char* line_soft = "#2a193d";
    const char* muted = "#c4acd7";
    const char* accent = "#8b3dff";
    const char* accent_hover = "#9f5cff";
    const char* accent_soft = "#2a1642";
    const char* green = "#45e6a5";
    const char* danger_soft = "#35101f";
    const char* text = "#fffaff";
};
inline constexpr PaletteColors PALETTE{};

}  // namespace morvesk::ui
