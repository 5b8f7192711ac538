#pragma once

namespace morvesk::ui {

// The modern window's named colours; the literal ones stay where they are used.
inline constexpr char BG[] = "#0c0913";
inline constexpr char CARD[] = "#15101f";
inline constexpr char SIDE[] = "#120d1c";
inline constexpr char LINE[] = "#30253f";
inline constexpr char MUTED[] = "#a99bb9";
inline constexpr char PURPLE[] = "#914bff";

}  // namespace morvesk::ui
